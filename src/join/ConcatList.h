#pragma once

#include <QString>
#include <QStringList>

// The list file that FFmpeg's concat demuxer reads: one line "file '<path>'" per source, every apostrophe in
// the path written as '\'', each line ended with CR LF, UTF-8 without a byte-order mark.
namespace ConcatList {

QString line(const QString& path);

// The whole list. Relative paths are made absolute against the current folder first: FFmpeg would otherwise
// resolve them against the list file's folder.
QByteArray contents(const QStringList& paths);

// Writes the list atomically; false with the reason in `error` when it cannot.
bool write(const QString& fileName, const QStringList& paths, QString* error);

// The paths of the "file" lines of a list file, in order (the quoting undone). Lines of other kinds are
// skipped.
QStringList read(const QByteArray& contents);

// True when the list holds nothing but "file" lines (and blank lines and comments): no other directive of the
// concat format changes what is joined.
bool onlyFiles(const QByteArray& contents);

} // namespace ConcatList
