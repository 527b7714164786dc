#pragma once

#include <QString>

// The update check's own store: an INI file (group "Settings") of text values, apart from settings.ini.
// Integers are kept as decimal text. A store that cannot be used reads its defaults and writes nothing.
class UpdateStore final
{
public:
    // Opens the store at `path`, creating its folder; isOpen() says whether that worked.
    explicit UpdateStore(QString path);

    // $XDG_CONFIG_HOME/<company>/<product>/update-check.ini
    static QString defaultPath(const QString& companyName, const QString& productName);

    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }

    QString readString(const QString& name, const QString& fallback = {}) const;
    // `fallback` when the value is missing or is not a decimal number.
    int readInteger(const QString& name, int fallback) const;
    // False when the value could not be written.
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, int value);

private:
    QString m_path;
    bool m_open = false;
};
