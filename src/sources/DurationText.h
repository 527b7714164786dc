#pragma once

#include <QString>

struct SourceListSummary;
struct SourceRow;

// The durations the list shows.
namespace DurationText {

// The Duration column of a row: its duration, nothing while it is being read, "Unreadable" or "No audio".
QString ofRow(const SourceRow& row);
// The status bar's summary: "12 files · 1:02:33", with what is still unknown said after it.
QString ofList(const SourceListSummary& summary);

} // namespace DurationText
