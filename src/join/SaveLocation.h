#pragma once

#include "MediaProbe.h"
#include "OutputFormats.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where "Save As..." proposes to put the joined file, and under what name.
namespace SaveLocation {

struct Suggestion
{
    QString folder;
    QString fileName; // with the format's extension
};

// The folder of the last output while it is there, else the first source's folder; the name from the
// sources' album tag (the first that has one), else the name of the first source's folder, else "output".
// `facts[i]` belongs to `sources[i]`; facts read without tags leave the album out.
Suggestion suggest(const QStringList& sources, const QList<AudioFacts>& facts, const QString& lastFolder,
                   const OutputFormat& format);

// `text` made fit to be a file's name: no slashes, control characters or leading dots, no blanks at either
// end, at most 200 characters; empty when nothing is left.
QString fileNameFrom(const QString& text);

} // namespace SaveLocation
