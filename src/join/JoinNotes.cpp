/*
 * Puts facts about the sources of a join into translated sentences: damage, early ends, extra
 * audio streams and the silence a stream copy leaves between files. The functions keep no state
 * between calls; they take probed or counted values and return text. An empty result from
 * sourceShapes() or copyGaps() means there is nothing to tell. copyGaps() gives a figure only when
 * the timing at every join is known, and falls back to a general sentence otherwise.
 */
#include "JoinNotes.h"

#include "TimeText.h"
#include "Translation.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace JoinNotes {

CHAINWAVE_DECLARE_TR_FUNCTIONS(JoinNotes)

namespace {

// The encoder's padding at a file's end, in samples: what its last packet says to drop, or what is coded
// beyond the priming and the duration the container gives.
std::optional<qint64> paddingOf(const AudioFacts& facts)
{
    const CopyTiming& timing = facts.copyTiming;
    if (!timing.known || timing.sampleRate <= 0)
        return std::nullopt;
    qint64 padding = timing.paddingSamples;
    if (facts.durationSeconds > 0 && !facts.durationIsEstimate) {
        const qint64 own = qRound64(facts.durationSeconds * timing.sampleRate);
        // What is coded beyond priming and real audio must be padding. With 443520 coded samples,
        // 1105 of priming and 10 s at 44100 Hz (441000), that is 1415. The larger figure wins, as
        // the last packet may declare none. An estimated duration is left out, since its error
        // could exceed the padding itself.
        padding = qMax(padding, timing.codedSamples - timing.leadSamples - own);
    }
    return padding;
}

} // namespace

QString position(double seconds)
{
    // Rounding to tenths before splitting carries over properly: 59.96 s becomes 600 tenths and
    // reads "1:00.0", not "0:60.0". 3723.4 s gives 37234 tenths, so 1 hour, 2 minutes and 03.4.
    // Negative times count as 0.
    const qint64 tenths = qRound64(qMax(seconds, 0.0) * 10);
    const qint64 hours = tenths / 36000;
    const qint64 minutes = tenths / 600 % 60;
    const QString rest =
        QStringLiteral("%1.%2").arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    return hours > 0 ? QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest)
                     : QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

QString damage(const QString& name, qint64 frames, double firstSeconds, bool endedEarly)
{
    const QString where = position(firstSeconds);
    // With at most one bad frame before the end, a count would say little; the place where reading
    // stopped is enough.
    if (endedEarly && frames <= 1)
        return tr("%1: damaged from %2 on; the rest of it could not be read").arg(name, where);
    const QString skipped =
        frames == 1 ? tr("%1: a damaged frame skipped near %2").arg(name, where)
                    : tr("%1: %2 damaged frames skipped near %3").arg(name).arg(frames).arg(where);
    return endedEarly ? tr("%1; the rest of it could not be read").arg(skipped) : skipped;
}

QStringList sourceShapes(const QStringList& paths, const QList<AudioFacts>& facts,
                         const QList<double>& decodedSeconds)
{
    constexpr double kShortBySeconds = 1.0;
    QStringList notes;
    for (qsizetype i = 0; i < paths.size() && i < facts.size(); ++i) {
        const AudioFacts& f = facts[i];
        const QString name = QFileInfo(paths[i]).fileName();
        const double decoded = decodedSeconds.value(i, -1);
        // Needs a known decoded length (a missing entry counts as -1) and a declared one that is
        // no estimate. For a declared 1800 s, 1799 s passes and 1798.9 s is noted.
        if (decoded >= 0 && f.durationSeconds > 0 && !f.durationIsEstimate &&
            decoded < f.durationSeconds - kShortBySeconds) {
            notes.append(tr("%1 ends at %2 of %3")
                             .arg(name, TimeText::format(decoded), TimeText::format(f.durationSeconds)));
        }
        if (f.audioStreams > 1)
            notes.append(tr("%1: only its first audio stream is joined").arg(name));
    }
    return notes;
}

QString joinedWithWarnings(const QString& outputName, const QStringList& warnings)
{
    return tr("%1 was written, but not all of its sources could be read as they should:\n\n%2")
        .arg(outputName, warnings.join(QLatin1Char('\n')));
}

bool copyAddsSilence(const QString& codec)
{
    static const QSet<QString> kCodecs{
        QStringLiteral("mp3"),  QStringLiteral("mp2"),   QStringLiteral("aac"),   QStringLiteral("ac3"),
        QStringLiteral("eac3"), QStringLiteral("wmav1"), QStringLiteral("wmav2"), QStringLiteral("wmapro")};
    return kCodecs.contains(codec);
}

QString copyGaps(const QList<AudioFacts>& facts, CopyCheck::Audience audience)
{
    // One file has no joins, and the first file's codec stands for all of them.
    if (facts.size() < 2 || !copyAddsSilence(facts.first().codec))
        return {};
    const qsizetype joins = facts.size() - 1;
    const QString advice = audience == CopyCheck::Audience::Window
                               ? tr("tick \"Re-encode (SLOW)\" for a gapless join")
                               : tr("use --reencode for a gapless join");
    // At each join, the padding of the file before and the priming of the file after.
    double seconds = 0;
    for (qsizetype i = 0; i < joins; ++i) {
        const std::optional<qint64> padding = paddingOf(facts[i]);
        const CopyTiming& next = facts[i + 1].copyTiming;
        // One unknown timing makes the average meaningless, so the sum so far is dropped and the
        // sentence goes without a number.
        if (!padding || !next.known || next.sampleRate <= 0) {
            return joins == 1
                       ? tr("Stream copy adds a short silence (the files' encoder delay and padding) at "
                            "the join; %1.")
                             .arg(advice)
                       : tr("Stream copy adds a short silence (each file's encoder delay and padding) at "
                            "each of the %1 joins; %2.")
                             .arg(joins)
                             .arg(advice);
        }
        // Each side is divided by its own file's sample rate. A padding of 576 samples and a
        // priming of 1105, both at 44100 Hz, add about 0.038 s.
        seconds +=
            double(*padding) / facts[i].copyTiming.sampleRate + double(next.leadSamples) / next.sampleRate;
    }
    // The average over all joins, so a single join may add more or less. Below half a millisecond
    // it rounds to 0 and nothing is said.
    const qint64 milliseconds = qRound64(seconds * 1000 / double(joins));
    if (milliseconds < 1)
        return {};
    if (joins == 1)
        return tr("Stream copy adds about %1 ms of silence at the join; %2.").arg(milliseconds).arg(advice);
    return tr("Stream copy adds about %1 ms of silence at each of the %2 joins; %3.")
        .arg(milliseconds)
        .arg(joins)
        .arg(advice);
}

} // namespace JoinNotes
