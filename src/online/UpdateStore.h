#pragma once

#include <QString>

// Names of the values in the update store.
namespace UpdateStoreKeys {
inline constexpr QLatin1String kShowUpdate("ShowUpdate");
inline constexpr QLatin1String kLastUpdateCheck("LastUpdateCheck");
inline constexpr QLatin1String kLastUpdateCheckCount("LastUpdateCheckCount");
inline constexpr QLatin1String kInstalledVersion("InstalledVersion");
inline constexpr QLatin1String kCurrentVersion("CurrentVersion");
inline constexpr QLatin1String kCurrentURL("CurrentURL");
} // namespace UpdateStoreKeys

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
