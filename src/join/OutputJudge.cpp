#include "OutputJudge.h"

#include "MediaProbe.h"
#include "TimeText.h"
#include "Translation.h"

#include <array>
#include <cmath>

namespace OutputJudge {

CHAINWAVE_DECLARE_TR_FUNCTIONS(OutputJudge)

namespace {

// What FFmpeg prints when the disk (or the user's quota) is full.
constexpr std::array<const char*, 2> kDiskFull{"No space left on device", "Disk quota exceeded"};

// What it prints when writing or muxing failed, though it may still exit with 0.
constexpr std::array<const char*, 6> kWriteErrors{
    "Error writing trailer",        "Error muxing",
    "av_interleaved_write_frame()", "Error submitting a packet to the muxer",
    "Input/output error",           "Impossible to open '"};

bool mentions(const QByteArray& log, const char* text)
{
    return log.contains(text);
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
    for (const char* text : kDiskFull) {
        if (mentions(log, text))
            return tr("The disk is full, so the joined file could not be written.");
    }
    return {};
}

Verdict judge(const Run& run, const QString& outputFile, double expectedSeconds)
{
    if (!run.started)
        return {false, tr("FFmpeg could not be started: %1").arg(run.startError)};
    if (const QString reason = reasonIn(run.log); !reason.isEmpty())
        return {false, reason};
    if (!run.normalExit)
        return {false, tr("FFmpeg stopped unexpectedly.")};
    if (mentions(run.log, "Impossible to open '"))
        return {false,
                tr("FFmpeg could not open one of the files to join, so the output would be incomplete.")};
    for (const char* text : kWriteErrors) {
        if (mentions(run.log, text))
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
