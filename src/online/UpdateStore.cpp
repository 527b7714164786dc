/*
 * Keeps small text values in an INI file that is opened anew for each read or write, so the object
 * itself holds only a path and a flag. The constructor sets the flag once, by probing the file or
 * its folder; later reads and writes rely on it and leave the file alone when it is false.
 * Integers pass through the string methods as decimal text.
 */
#include "UpdateStore.h"

#include "UserConfigFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr QLatin1String kGroup("Settings");

} // namespace

// Every access opens the file anew: the store is used by the update check's worker first and by the GUI
// thread afterwards, and a QSettings object belongs to the thread that made it.
UpdateStore::UpdateStore(QString path)
    : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    if (info.exists()) {
        if (!info.isFile() || !info.isReadable() || !info.isWritable())
            return;
        const QSettings settings(m_path, QSettings::IniFormat);
        m_open = settings.status() == QSettings::NoError;
        return;
    }
    // No file yet: the first write creates it, so the folder must be writable.
    m_open = QFileInfo(info.absolutePath()).isWritable();
}

QString UpdateStore::defaultPath(const QString& companyName, const QString& productName)
{
    return UserConfigFolder::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                  companyName, productName) +
           QLatin1String("/update-check.ini");
}

QString UpdateStore::readString(const QString& name, const QString& fallback) const
{
    if (!m_open)
        return fallback;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    // An invalid variant means the key is missing; a stored empty string is valid and wins over
    // the fallback.
    const QVariant value = settings.value(name);
    return value.isValid() ? value.toString() : fallback;
}

int UpdateStore::readInteger(const QString& name, int fallback) const
{
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = readString(name);
    // A missing value arrives as empty text and fails here, as does "12abc"; "99999999999" passes
    // but overflows toInt().
    if (!kDecimal.match(text).hasMatch())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

bool UpdateStore::writeString(const QString& name, const QString& value)
{
    if (!m_open)
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.setValue(name, value);
    settings.endGroup();
    // setValue() only caches; sync() writes the file, so that status() covers the write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool UpdateStore::writeInteger(const QString& name, int value)
{
    return writeString(name, QString::number(value));
}
