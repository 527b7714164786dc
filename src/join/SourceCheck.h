#pragma once

#include <QString>
#include <QStringList>

// Checks made on the sources before anything is written or run.
namespace SourceCheck {

// Why the sources cannot be joined as files, before anything reads them: some are missing, cannot be read
// (no permission, not a regular file; links are followed) or are empty; the first of these kinds found, with
// the files of that kind. Empty when every source is a readable file that holds something.
QString refusal(const QStringList& paths);

// The sources whose path holds a line break; they cannot be written into a concat list.
QStringList withLineBreaks(const QStringList& paths);

// "a", "b" ... the first ten, one a line, then "and N more".
QString listForMessage(const QStringList& paths);

} // namespace SourceCheck
