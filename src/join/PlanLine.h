#pragma once

#include "FfmpegCommand.h"
#include "MediaProbe.h"

#include <QString>
#include <functional>

// The one line above "Save As..." that says what a join of the list would do: "Stream copy · 12 files ·
// 7:54", "Re-encode · 3 files · 1:02", "Re-encode needed: files differ in sample rate". Worked out from what
// the list has read of its files, with no reading of its own.
namespace PlanLine {

// `factsAt(i)` is what was read of the i-th of `count` sources, or nullptr while it is being read.
QString describe(qsizetype count, const std::function<const AudioFacts*(qsizetype)>& factsAt,
                 const JoinOptions& options);

} // namespace PlanLine
