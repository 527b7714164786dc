#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The list file that FFmpeg's concat demuxer reads. The program writes one line "file '<path>'" per source,
// every apostrophe in the path written as '\'', each line ended with CR LF, UTF-8 without a byte-order mark.
// Lists people write may hold any of the demuxer's directives; they are read with its own syntax.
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
    QList<Directive> directives; // in order
    QString error;               // why FFmpeg would refuse the list; empty when it reads
    int errorLine = 0;

    // True when the list is nothing but files: any join of the files joins the same thing.
    bool onlyFiles() const { return directives.isEmpty(); }
    // True when a directive changes how long a file plays (duration, inpoint, outpoint).
    bool changesTiming() const;
};

Script parse(const QByteArray& contents);

} // namespace ConcatList
