#include "OutputJudge.h"

#include "MediaProbe.h"
#include "ProcessLog.h"
#include "TimeText.h"
#include "Translation.h"

#include <array>
#include <cmath>

namespace OutputJudge {

CHAINWAVE_DECLARE_TR_FUNCTIONS(OutputJudge)

namespace {

// What FFmpeg logs at error level when the disk (or the user's quota) is full.
constexpr std::array<QLatin1StringView, 2> kDiskFull{QLatin1StringView("No space left on device"),
                                                     QLatin1StringView("Disk quota exceeded")};

// What it logs at error level when writing or muxing failed, though it may still exit with 0.
constexpr std::array<QLatin1StringView, 5> kWriteErrors{
    QLatin1StringView("Error writing trailer"), QLatin1StringView("Error muxing"),
    QLatin1StringView("av_interleaved_write_frame()"),
    QLatin1StringView("Error submitting a packet to the muxer"), QLatin1StringView("Input/output error")};

// What the concat demuxer logs at error level for a listed file it cannot open; FFmpeg goes on without it.
constexpr QLatin1StringView kSourceNotOpened("Impossible to open '");

// What FLAC's muxer logs at error level for a cover of 16 MB or more (a metadata block's length has 24 bits).
// Writing the header as it encodes, it fails; adding the header to a stream already encoded, it leaves the
// cover out and ends with 0.
constexpr QLatin1StringView kFlacPictureTooLarge("Picture block too big");

// Why a run failed that FFmpeg's words explain to the user better than its exit status: a full disk, a
// cover larger than the format holds. Empty for anything else.
QString knownReason(const ProcessLog& log)
{
    for (QLatin1StringView text : kDiskFull) {
        if (log.errorMentions(text))
            return diskFullText();
    }
    if (log.errorMentions(kFlacPictureTooLarge))
        return tr(
            "The cover picture is too large for a FLAC file, which holds a picture of less than 16 MB.");
    return {};
}

// Short lengths to the tenth of a second, so that a difference shows; long ones as h:mm:ss.
QString lengthText(double seconds)
{
    return seconds < 600 ? tr("%1 s").arg(seconds, 0, 'f', 1) : TimeText::format(seconds);
}

} // namespace

double toleranceFor(double expectedSeconds)
{
    return 0.5 + 0.01 * expectedSeconds;
}

QString reasonIn(const QByteArray& log)
{
    return knownReason(ProcessLog::parse(log));
}

QString diskFullText()
{
    return tr("The disk is full, so the joined file could not be written.");
}

Verdict judge(const Run& run, const QString& outputFile, double expectedSeconds)
{
    if (!run.started)
        return {false, tr("FFmpeg could not be started: %1").arg(run.startError)};
    const ProcessLog log = ProcessLog::parse(run.log);
    if (const QString reason = knownReason(log); !reason.isEmpty())
        return {false, reason};
    if (!run.normalExit)
        return {false, tr("FFmpeg stopped unexpectedly.")};
    if (log.errorMentions(kSourceNotOpened))
        return {false,
                tr("FFmpeg could not open one of the files to join, so the output would be incomplete.")};
    for (QLatin1StringView text : kWriteErrors) {
        if (log.errorMentions(text))
            return {false, tr("FFmpeg could not write the joined file.")};
    }
    if (run.exitCode != 0)
        return {false, tr("FFmpeg could not join the files.")};

    const AudioFacts output = MediaProbe::probe(outputFile);
    if (!output.readable)
        return {false, tr("The joined file cannot be read: %1").arg(output.error)};
    if (!output.hasAudio)
        return {false, tr("The joined file holds no audio.")};
    // A length guessed from the bit rate (raw AAC, MP3 without a Xing header) says too little to judge by.
    if (expectedSeconds > 0 && output.durationSeconds >= 0 && !output.durationIsEstimate &&
        std::abs(output.durationSeconds - expectedSeconds) > toleranceFor(expectedSeconds)) {
        const QString lasts =
            tr("%1 of %2").arg(lengthText(output.durationSeconds), lengthText(expectedSeconds));
        return {false, output.durationSeconds < expectedSeconds
                           ? tr("The output is shorter than the sources: %1.").arg(lasts)
                           : tr("The output is longer than the sources: %1.").arg(lasts)};
    }
    return {true, {}};
}

} // namespace OutputJudge
