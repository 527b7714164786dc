#pragma once

#include "PcmFormat.h"

#include <QString>
#include <atomic>

struct LibAv;
class PcmSink;

// Decodes the first audio stream of one file in this process with FFmpeg's libraries into the join's raw
// PCM (PcmConverter), giving exactly what FFmpeg's own program decodes from it: the decoder drops what the
// file marks as priming and padding (an MP3's encoder delay, an MP4's edit list), and is flushed at the end.
// Whatever the libraries report as an error on the way (a damaged packet or page, a frame that cannot be
// decoded, a read that fails) ends the decoding as a failure.
class SourceDecoder final
{
public:
    enum class Ending
    {
        Done,
        Failed,
        Stopped, // `stop` was set, or the sink took no more
    };

    // `stop` is read while a file is opened and between packets.
    SourceDecoder(const LibAv& av, const PcmFormat& output, const std::atomic<bool>& stop);

    Ending decode(const QString& path, PcmSink& sink);

    // Why the last decoding failed, in words, without the file's name.
    QString error() const { return m_error; }
    // The frames the last decoding gave.
    qint64 frames() const { return m_frames; }

private:
    const LibAv& m_av;
    PcmFormat m_output;
    const std::atomic<bool>& m_stop;
    QString m_error;
    qint64 m_frames = 0;
};
