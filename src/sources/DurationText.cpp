/*
 * Builds the list's display texts from a row or from the summary: a row's problem takes precedence
 * over its duration, and the summary mentions pending or unreadable files only when there are
 * some.
 */
#include "DurationText.h"

#include "SourceListModel.h"
#include "TimeText.h"
#include "Translation.h"

#include <QCoreApplication>

namespace DurationText {

CHAINWAVE_DECLARE_TR_FUNCTIONS(DurationText)

QString ofRow(const SourceRow& row)
{
    switch (row.problem().kind) {
    case RowProblem::Kind::Unreadable:
    case RowProblem::Kind::Undecodable:
        return tr("Unreadable");
    case RowProblem::Kind::NoAudio:
        return tr("No audio");
    case RowProblem::Kind::None:
        break;
    }
    if (row.probe == SourceRow::Probe::Pending)
        return {};
    // A negative duration means unknown and leaves the text empty; zero is still formatted.
    return row.facts.durationSeconds >= 0 ? TimeText::format(row.facts.durationSeconds) : QString();
}

QString ofList(const SourceListSummary& summary)
{
    QString text = (summary.files == 1 ? tr("1 file") : tr("%1 files").arg(summary.files)) +
                   QStringLiteral(" \u00b7 ") + TimeText::format(summary.knownSeconds);
    if (summary.pending > 0)
        text += QStringLiteral(" \u00b7 ") + tr("reading %1").arg(summary.pending);
    if (summary.unreadable > 0)
        text += QStringLiteral(" \u00b7 ") + tr("%1 unreadable").arg(summary.unreadable);
    return text;
}

} // namespace DurationText
