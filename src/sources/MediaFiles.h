#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The file-type rules of the source list.
namespace MediaFiles {

// The 35 extensions a folder scan, a drop, the command line and the Add Files dialog take, in lower case with
// the dot.
const QStringList& mediaExtensions();

// True when the extension of the path's last component, compared in lower case (A-Z only), is a media
// extension.
bool isMediaFile(const QString& path);

// The size text of a row: the number with the locale's thousands separator and no fraction ("1,234,567").
QString formatSize(qint64 size, const QLocale& locale = QLocale());

// The name filters of the Add Files dialog: "Supported Files" with a pattern for each media extension, then
// "All Files".
QStringList addFilesFilters();

} // namespace MediaFiles
