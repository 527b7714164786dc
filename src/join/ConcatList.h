#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The list file that FFmpeg's concat demuxer reads. The program writes one line "file '<path>'" per source,
// every apostrophe in the path written as '\'', each line ended with CR LF, UTF-8 without a byte-order mark.
// Lists people write may hold any of the demuxer's directives; they are read as FFmpeg 5.1 reads them, and
// what it would read otherwise than this program is refused, so that the program's checks look at exactly
// the files FFmpeg opens.
namespace ConcatList {

QString line(const QString& path);

// The whole list. Relative paths are made absolute against the current folder first: FFmpeg would otherwise
// resolve them against the list file's folder.
QByteArray contents(const QStringList& paths);

// A directive other than "file" and the "ffconcat version 1.0" header, and the line it stands on.
struct Directive
{
    QString name;
    int line = 0;
};

// What a list file says, read as FFmpeg reads it.
struct Script
{
    QStringList files;           // the "file" lines' paths, the quoting undone, as written (maybe relative)
    QStringList sources;         // the files FFmpeg opens, in the same order (see parse())
    QList<Directive> directives; // in order
    QString error;     // why FFmpeg would refuse the list, or read it otherwise; empty when it reads
    int errorLine = 0; // counted as FFmpeg counts them: a CR, an LF, or both, end a line

    // True when the list is nothing but files: any join of the files joins the same thing.
    bool onlyFiles() const { return directives.isEmpty(); }
    // True when a directive changes how long a file plays (duration, inpoint, outpoint).
    bool changesTiming() const;
};

// Reads a list. `listFile` is the list's absolute path as FFmpeg is given it, against whose folder FFmpeg
// resolves relative names; `sources` holds those names resolved, and a name with "." or ".." in it with its
// folder resolved through links as the system resolves it (the program's own reading of a path does not).
// Without `listFile`, relative names stay as they are.
Script parse(const QByteArray& contents, const QString& listFile = {});

} // namespace ConcatList
