#include "AboutPages.h"

#include <QDir>

namespace AboutPages {

QUrl siteHome(const QString& siteUrl)
{
    return QUrl(siteUrl);
}

QUrl acknowledgements(const QString& siteUrl)
{
    return QUrl(siteUrl).resolved(QUrl(QStringLiteral("blog/credits-and-acknowledgements/")));
}

QUrl uninstallGuide(const QString& siteUrl)
{
    return QUrl(siteUrl).resolved(QUrl(QStringLiteral("blog/how-to-uninstall-tarnwick-software/")));
}

QString siteName(const QString& siteUrl)
{
    return QUrl(siteUrl).host();
}

QString licensePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("license.txt"));
}

} // namespace AboutPages
