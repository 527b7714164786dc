/*
 * Turns the facts read so far and the chosen options into one status sentence. describe() settles
 * the cases in a fixed order: nothing listed, files still being read, unusable files, options that
 * rule out a copy, and last whether the sources themselves allow one. Only for that last question
 * does it call copyObstacle(), which dereferences the facts unchecked because describe() has by
 * then returned on any null.
 */
#include "PlanLine.h"

#include "CopyCheck.h"
#include "JoinPlan.h"
#include "TimeText.h"
#include "Translation.h"

namespace PlanLine {
namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(PlanLine)

// Why a copy of readable sources would not do, in a few words; empty when it would.
QString copyObstacle(qsizetype count, const std::function<const AudioFacts*(qsizetype)>& factsAt,
                     const JoinOptions& options)
{
    // The first file is the reference the later ones are compared with; comparing with one is
    // enough, since files that all match it also match each other.
    const AudioFacts* first = nullptr;
    QStringList traits;
    bool video = false;
    for (qsizetype i = 0; i < count; ++i) {
        const AudioFacts* f = factsAt(i);
        video = video || f->hasVideo;
        if (!first) {
            first = f;
            continue;
        }
        if (f->audioStream != first->audioStream && !traits.contains(tr("stream layout")))
            traits << tr("stream layout");
        // A trait is listed once however many files differ in it: ten files with another sample
        // rate than the first still give a single entry.
        for (const QString& trait : CopyCheck::differingTraits(*f, *first)) {
            if (!traits.contains(trait))
                traits << trait;
        }
    }
    // Differences between files are named before video, codec and container, so a list with
    // several obstacles shows just this one.
    if (!traits.isEmpty())
        return tr("files differ in %1").arg(CopyCheck::listed(traits));
    if (video)
        return tr("a file holds video");
    const QString codec = CopyCheck::codecName(first->codec);
    // Joins are what matters here: a single Opus file passes this test, two do not.
    if (count > 1 && (first->codec == QLatin1String("opus") || first->codec == QLatin1String("vorbis")))
        return tr("%1 files click when copied together").arg(codec);
    const OutputFormat& format = options.format;
    // The muxer is chosen from a made-up name, as no output has been picked at this point; a
    // suffix of "mp3" gives "output.mp3".
    const QString muxer = FfmpegCommand::muxerFor(QLatin1String("output.") + format.suffix(), format);
    if (MediaProbe::containerCanHold(muxer, first->codec, first->sampleRate, first->channels) == false)
        return tr("%1 cannot hold %2 audio").arg(format.displayName(), codec);
    return {};
}

} // namespace

QString describe(qsizetype count, const std::function<const AudioFacts*(qsizetype)>& factsAt,
                 const JoinOptions& options)
{
    if (count == 0)
        return tr("Add files to join them");
    qsizetype pending = 0;
    qsizetype unusable = 0;
    // Only positive lengths of usable files are added, so a file of unknown length counts as
    // nothing in the total.
    double seconds = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const AudioFacts* f = factsAt(i);
        // The null test has to come first, because the branches after it read through the pointer.
        if (!f)
            ++pending;
        else if (!f->readable || !f->hasAudio || f->sampleRate > JoinPlan::kHighestSampleRate ||
                 f->channels > JoinPlan::kMostChannels)
            ++unusable;
        else if (f->durationSeconds > 0)
            seconds += f->durationSeconds;
    }
    // Waiting outranks failure: with five files, two unread and one unusable, the line says 2 of 5
    // to go.
    if (pending > 0)
        return tr("Reading the files: %1 of %2 to go").arg(pending).arg(count);
    if (unusable > 0) {
        return unusable == 1 ? tr("Cannot join: 1 file cannot be read or holds no audio")
                             : tr("Cannot join: %1 files cannot be read or hold no audio").arg(unusable);
    }
    const QString files = count == 1 ? tr("1 file") : tr("%1 files").arg(count);
    const QString length = TimeText::format(seconds);
    if (!JoinPlan::mayCopy(options, {}))
        return tr("Re-encode \u00b7 %1 \u00b7 %2").arg(files, length);
    if (const QString obstacle = copyObstacle(count, factsAt, options); !obstacle.isEmpty())
        return tr("Re-encode needed: %1").arg(obstacle);
    return tr("Stream copy \u00b7 %1 \u00b7 %2").arg(files, length);
}

} // namespace PlanLine
