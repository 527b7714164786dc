/*
 * Turns measured loudness into gains in dB, and the result into a sentence for the user. Both
 * modes of LevellingPlan::make() and eachFileFactor() get their gain from levellingGain(), so the
 * peak ceiling and the smallest-gain cut-off apply alike wherever a gain is worked out. report()
 * then words the counts and flags that make() left in the plan, without measuring or computing a
 * gain again.
 */
#include "Levelling.h"

#include "Translation.h"

#include <algorithm>
#include <cmath>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(Levelling)

QString files(int count)
{
    return count == 1 ? tr("1 file") : tr("%1 files").arg(count);
}

} // namespace

QString Levelling::targetText(double lufs)
{
    // One decimal where it has one; a true minus sign, as the window writes it.
    QString number = QString::number(std::abs(lufs), 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return (lufs < 0 ? QStringLiteral("\u2212") : QString()) + number + QStringLiteral(" LUFS");
}

double levellingGain(double target, double integrated, double truePeak, bool* heldByPeak)
{
    if (heldByPeak)
        *heldByPeak = false;
    // An infinite or NaN loudness would make the difference to the target useless as a gain, so 0
    // dB comes back and heldByPeak stays false.
    if (!std::isfinite(integrated))
        return 0;
    double gain = target - integrated;
    // With target −18, a source at −30 LUFS peaking at −5 dBTP asks for +12 dB, which would lift
    // its peak to +7; the gain becomes −1 − (−5) = +4 dB.
    if (std::isfinite(truePeak) && truePeak + gain > Levelling::kPeakCeiling) {
        gain = Levelling::kPeakCeiling - truePeak;
        if (heldByPeak)
            *heldByPeak = true;
    }
    // The cut-off follows the ceiling, so a gain cut to 0.02 dB by the peak returns 0 with
    // heldByPeak still true.
    return std::abs(gain) < Levelling::kSmallestGain ? 0 : gain;
}

LevellingPlan LevellingPlan::make(const Levelling& levelling, const QList<Loudness>& sources, double together)
{
    LevellingPlan plan;
    plan.mode = levelling.mode;
    plan.target = levelling.target;
    for (const Loudness& source : sources) {
        if (source.hasLoudness())
            ++plan.measured;
        else
            ++plan.unmeasurable;
    }
    if (levelling.mode == Levelling::Mode::EachFile) {
        for (const Loudness& source : sources) {
            bool held = false;
            plan.gains.append(levellingGain(levelling.target, source.integrated, source.truePeak, &held));
            if (held && source.hasLoudness())
                ++plan.belowForPeaks;
        }
        return plan;
    }
    // One gain shifts every source equally, so the highest peak among them limits it for all.
    double highestPeak = Loudness::kNone;
    for (const Loudness& source : sources)
        highestPeak = std::max(highestPeak, source.truePeak);
    const double gain = levellingGain(levelling.target, together, highestPeak, &plan.heldByPeaks);
    plan.reached = std::isfinite(together) ? together + gain : Loudness::kNone;
    // One entry per source here too, so gains can be indexed by source in either mode.
    for (qsizetype i = 0; i < sources.size(); ++i)
        plan.gains.append(gain);
    return plan;
}

QString LevellingPlan::report() const
{
    if (measured == 0)
        return tr("No file had a measurable loudness, so none was levelled.");
    QString text;
    // The shared gain goes to unmeasurable sources as well, so they count among the levelled
    // files.
    if (mode == Levelling::Mode::KeepBalance) {
        text = tr("Levelled %1 together to %2, keeping their balance")
                   .arg(files(measured + unmeasurable), Levelling::targetText(target));
        if (heldByPeaks)
            text += tr("; stayed below: peaks (%1)").arg(Levelling::targetText(reached));
        return text;
    }
    text = tr("Levelled %1 to %2").arg(files(measured), Levelling::targetText(target));
    if (belowForPeaks > 0)
        text += tr("; %1 stayed below: peaks").arg(belowForPeaks);
    if (unmeasurable > 0)
        text += tr("; %1 without a measurable loudness left as %2")
                    .arg(files(unmeasurable), unmeasurable == 1 ? tr("it was") : tr("they were"));
    return text;
}

double LevellingPlan::factor(double gainDb)
{
    // Decibels of amplitude, hence 20: +6 dB gives about 1.995.
    return gainDb == 0 ? 1.0 : std::pow(10.0, gainDb / 20);
}

double LevellingPlan::eachFileFactor(double target, const Loudness& source)
{
    return factor(levellingGain(target, source.integrated, source.truePeak));
}
