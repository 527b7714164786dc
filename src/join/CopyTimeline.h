#pragma once

#include "MediaProbe.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

// Where each file of a join by stream copy lands in the output, and the concat list that puts it there.
//
// Joined by stream copy, files follow one another packet by packet: the output holds every file's priming and
// padding, so a file starts where the packets of the ones before it end, not where their durations add up to.
// Left to itself, FFmpeg's concat demuxer places each file after the previous one's container duration, which
// for AAC in MP4 is about 35 ms short of its packets per file: the timestamps of the next file then overlap,
// the muxer bends them, and the joined file's timeline drifts away from its audio. A "duration" line for
// every file, worked out from its packets, places each file exactly after the previous one's packets.
class CopyTimeline final
{
public:
    // Nothing unless every timing is known and all are at one sample rate. `muxer` is FFmpeg's muxer of the
    // output: Matroska (WEBM) drops the padding a packet says to drop wherever it lies, the others keep it.
    static std::optional<CopyTimeline> fromTimings(const QList<CopyTiming>& timings, const QString& muxer);

    int sampleRate() const { return m_sampleRate; }
    // Where each file's own audio begins in the output, in samples from the output's start.
    const QList<qint64>& starts() const { return m_starts; }
    // Where the last file's coded audio ends.
    qint64 totalSamples() const { return m_totalSamples; }

    // The concat demuxer's list: each file's "file" line followed by its "duration" line (UTF-8, CR LF).
    // Relative paths are made absolute against the current folder.
    QByteArray listContents(const QStringList& paths) const;

    // What FFmpeg needs besides the list: the first file's priming keeps its negative timestamps, so that the
    // output hides it (an MP4 edit list) instead of shifting every file by it.
    static QStringList ffmpegOptions();

private:
    CopyTimeline() = default;

    int m_sampleRate = 0;
    QList<qint64> m_starts;
    QList<qint64> m_durationsUs; // of the list's "duration" lines
    qint64 m_totalSamples = 0;
};
