/*
 * Derives the web addresses and the licence file's path from the site address and program folder
 * it is given, keeping no state.
 */
#include "AboutPages.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFileInfo>

namespace AboutPages {

QUrl siteHome(const QString& siteUrl)
{
    return QUrl(siteUrl);
}

QUrl acknowledgements(const QString& siteUrl)
{
    // Resolving keeps the base path only up to its last "/": "/shop/" leads to "/shop/blog/...",
    // but "/shop" to "/blog/...".
    return QUrl(siteUrl).resolved(QUrl(QStringLiteral("blog/credits-and-acknowledgements/")));
}

QUrl uninstallGuide(const QString& siteUrl)
{
    return QUrl(siteUrl).resolved(QUrl(QStringLiteral("blog/how-to-uninstall-tarnwick-software/")));
}

QString siteName(const QString& siteUrl)
{
    // Empty when the address has no scheme, since QUrl then reads it as a path.
    return QUrl(siteUrl).host();
}

QString licensePath(const QString& programFolder)
{
    const QString beside = QDir(programFolder).filePath(QStringLiteral("license.txt"));
    const QString installed = QDir::cleanPath(
        QDir(programFolder)
            .filePath(QStringLiteral(CHAINWAVE_DOCS_FROM_PROGRAM) + QLatin1String("/license.txt")));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

} // namespace AboutPages
