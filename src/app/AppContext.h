#pragma once

#include "SettingsStore.h"

#include <QString>
#include <QStringList>

class Prompts;
class Shell;

// The program's identity, read from its own version block at start-up.
struct AppIdentity
{
    QString companyName;
    QString productName;
    QString versionString;

    QString windowTitle() const { return companyName + QLatin1String(" - ") + productName; }
};

// Settings fixed when the program is built (CMake cache values).
struct BuildSettings
{
    QString siteUrl;    // base address of the web site, ending with "/"
    QString serviceUrl; // base address of the web service with its scheme, ending with "/"
    QString version;    // "1.3"

    static BuildSettings fromBuild();
};

// What the whole program shares, owned by main() and handed down by reference.
class AppContext final
{
public:
    // Chooses the data folder (the program's folder when writable, else <configBase>/<company>/<product>/)
    // and opens settings.ini there.
    AppContext(AppIdentity identity, const QString& executablePath, const QString& configBase,
               Prompts& prompts, Shell& shell, BuildSettings build = BuildSettings::fromBuild());

    AppIdentity identity;
    QString executablePath;
    QString programFolder; // without a trailing "/"
    QString dataFolder;    // with a trailing "/"
    // Declared before `settings`, which fills it while it opens.
    SettingsStore::OpenOutcome settingsOutcome = SettingsStore::OpenOutcome::Loaded;
    SettingsStore settings;
    BuildSettings build;
    Prompts& prompts;
    Shell& shell;
};

// Reads companyName, productName and versionString from the version block of the executable at `path`.
// Throws VersionInfoError when the file carries none.
AppIdentity readAppIdentity(const QString& path);

// The help page: the site's base address + "help/" + the product name in lower case with "-" for blanks +
// "/".
QString helpAddress(const QString& siteUrl, const QString& productName);
