#include "CopyTimeline.h"

#include "ConcatList.h"
#include "OutputFormats.h"

#include <QFileInfo>

namespace {

constexpr qint64 kMicrosecondsPerSecond = 1000000;

qint64 toMicroseconds(qint64 samples, int rate)
{
    // Rounded to the nearest; the demuxer turns it back into the stream's time base, again rounding, and
    // lands on the same sample.
    const qint64 scaled = samples * kMicrosecondsPerSecond;
    return scaled >= 0 ? (scaled + rate / 2) / rate : -((-scaled + rate / 2) / rate);
}

// FFmpeg's time syntax: seconds with a fraction of six digits.
QString durationText(qint64 microseconds)
{
    return QStringLiteral("%1.%2")
        .arg(microseconds / kMicrosecondsPerSecond)
        .arg(microseconds % kMicrosecondsPerSecond, 6, 10, QLatin1Char('0'));
}

} // namespace

std::optional<CopyTimeline> CopyTimeline::fromTimings(const QList<CopyTiming>& timings, const QString& muxer)
{
    const Container* container = OutputFormats::container(muxer);
    const bool paddingDropped = container && container->copyDropsPadding;
    if (timings.isEmpty())
        return std::nullopt;
    const int rate = timings.first().sampleRate;
    for (const CopyTiming& timing : timings) {
        if (!timing.known || timing.sampleRate != rate || rate <= 0)
            return std::nullopt;
    }
    CopyTimeline timeline;
    timeline.m_sampleRate = rate;
    // The output begins with the first file's own start: its priming is hidden (or, where the format cannot
    // hide it, decoded before time zero is counted). Every later file's priming is played where it lies.
    qint64 start = 0;
    QList<qint64> anchors;
    for (qsizetype i = 0; i < timings.size(); ++i) {
        if (i > 0) {
            const CopyTiming& previous = timings[i - 1];
            start += previous.codedSamples - (paddingDropped ? previous.paddingSamples : 0) -
                     previous.leadSamples + timings[i].leadSamples;
        }
        timeline.m_starts.append(start);
        anchors.append(toMicroseconds(start, rate) + timings[i].anchorOffsetUs);
    }
    const CopyTiming& last = timings.last();
    timeline.m_totalSamples = start + last.codedSamples - last.paddingSamples - last.leadSamples;
    anchors.append(toMicroseconds(timeline.m_totalSamples, rate) + last.anchorOffsetUs);
    for (qsizetype i = 0; i < timings.size(); ++i) {
        const qint64 duration = anchors[i + 1] - anchors[i];
        if (duration <= 0)
            return std::nullopt;
        timeline.m_durationsUs.append(duration);
    }
    return timeline;
}

QByteArray CopyTimeline::listContents(const QStringList& paths) const
{
    QString text;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        text += ConcatList::line(info.isRelative() ? info.absoluteFilePath() : paths[i]);
        if (i < m_durationsUs.size())
            text += QLatin1String("duration ") + durationText(m_durationsUs[i]) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QStringList CopyTimeline::ffmpegOptions()
{
    return {QStringLiteral("-copyts")};
}
