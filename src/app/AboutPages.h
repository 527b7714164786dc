#pragma once

#include <QString>
#include <QUrl>

// Where the About box's links lead, all on the maker's web site, and where it finds the licence text.
namespace AboutPages {

QUrl siteHome(const QString& siteUrl);
QUrl acknowledgements(const QString& siteUrl);
QUrl uninstallGuide(const QString& siteUrl);
// The name the site link shows: the host of the site's address.
QString siteName(const QString& siteUrl);
// license.txt beside the program (a build tree), else in the installed documents folder; the path beside
// the program when there is neither.
QString licensePath(const QString& programFolder);

} // namespace AboutPages
