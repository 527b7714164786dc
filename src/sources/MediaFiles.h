#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The file-type rules of the source list.
namespace MediaFiles {

// The 22 extensions a folder scan, a drop and the command line take, in lower case with the dot.
const QStringList& mediaExtensions();

// True when the extension of the path's last component, compared in lower case (A-Z only), is a media
// extension. ".opus" is deliberately not one.
bool isMediaFile(const QString& path);

// The size text of a row: the number with the locale's thousands separator and no fraction ("1,234,567").
QString formatSize(qint64 size, const QLocale& locale = QLocale());

// The name filters of the Add Files dialog: "Supported Files" with its 23 patterns, then "All Files".
QStringList addFilesFilters();

} // namespace MediaFiles
