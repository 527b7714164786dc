#pragma once

#include <QString>
#include <QStringList>

// Checks made on the sources before anything is written or run.
namespace SourceCheck {

// The sources that are not existing, readable regular files (links followed), in list order.
QStringList unreadable(const QStringList& paths);

// The sources whose path holds a line break; they cannot be written into a concat list.
QStringList withLineBreaks(const QStringList& paths);

// "a", "b" ... the first ten, one a line, then "and N more".
QString listForMessage(const QStringList& paths);

} // namespace SourceCheck
