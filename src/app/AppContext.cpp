/*
 * Gathers what the program needs at start-up: its identity from the version block, the build's
 * fixed addresses, the data folder and the opened settings.
 */
#include "AppContext.h"

#include "BuildConfig.h"
#include "DataFolder.h"
#include "VersionInfo.h"

#include <QFileInfo>

BuildSettings BuildSettings::fromBuild()
{
    // The values follow the order in which the struct declares its fields.
    return {QStringLiteral(CHAINWAVE_SITE_URL), QStringLiteral(CHAINWAVE_SERVICE_URL),
            QStringLiteral(CHAINWAVE_VERSION)};
}

// Members are initialised in the order the class declares them, and each step feeds the next:
// executable path, program folder, data folder, settings. The names are taken from the member
// identity, because id has already been moved from.
AppContext::AppContext(AppIdentity id, const QString& exePath, const QString& configBase, Prompts& p,
                       Shell& s, BuildSettings b)
    : identity(std::move(id))
    , executablePath(exePath)
    , programFolder(QFileInfo(exePath).absolutePath())
    , dataFolder(chooseDataFolder(programFolder, configBase, identity.companyName, identity.productName))
    , settingsOutcome(SettingsStore::OpenOutcome::Loaded)
    , settings(SettingsStore::open(dataFolder + QLatin1String("settings.ini"), &settingsOutcome))
    , build(std::move(b))
    , prompts(p)
    , shell(s)
{}

AppIdentity readAppIdentity(const QString& path)
{
    VersionStrings data;
    readVersionStrings(path, data);
    return {data.companyName, data.productName, versionStringFrom(readMajorMinor(path))};
}

QString helpAddress(const QString& siteUrl, const QString& productName)
{
    QString slug = productName;
    // Changes only A to Z and blanks: "Sound Box 2" becomes "sound-box-2", while accented letters
    // stay and two blanks give two hyphens.
    for (QChar& c : slug) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
        else if (c == QLatin1Char(' '))
            c = QLatin1Char('-');
    }
    return siteUrl + QLatin1String("help/") + slug + QLatin1Char('/');
}
