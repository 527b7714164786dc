#pragma once

#include "PcmFormat.h"

#include <QString>
#include <atomic>

struct LibAv;
class PcmSink;

// Decodes the first audio stream of one file in this process with FFmpeg's libraries into the join's raw
// PCM (PcmConverter), giving exactly what FFmpeg's own program decodes from it: the decoder drops what the
// file marks as priming and padding (an MP3's encoder delay, an MP4's edit list), and is flushed at the end.
// Damage is carried through as FFmpeg's own program does: a packet that cannot be decoded, or whose decoding
// the libraries report as an error, is counted and left out, and a file whose data cannot be read further
// ends where it can; the decoding goes on. What ends it as a failure is a file that cannot be opened, a
// decoder that cannot be set up, a lack of memory or a read that fails for a reason other than its data.
class SourceDecoder final
{
public:
    enum class Ending
    {
        Done,
        Failed,
        Stopped, // `stop` was set, or the sink took no more
    };

    // What was left out of a decoding that went on past damage.
    struct Damage
    {
        qint64 frames = 0;        // packets left out, or decoded with errors
        double firstSeconds = -1; // where the first lies in the stream, when known
        QString firstError;       // what the libraries said of it
        bool endedEarly = false;  // the rest of the file could not be read

        bool any() const { return frames > 0 || endedEarly; }
    };

    // `stop` is read while a file is opened and between packets.
    SourceDecoder(const LibAv& av, const PcmFormat& output, const std::atomic<bool>& stop);

    Ending decode(const QString& path, PcmSink& sink);

    // Why the last decoding failed, in words, without the file's name.
    QString error() const { return m_error; }
    // The frames the last decoding gave.
    qint64 frames() const { return m_frames; }
    // What the last decoding left out.
    const Damage& damage() const { return m_damage; }

private:
    const LibAv& m_av;
    PcmFormat m_output;
    const std::atomic<bool>& m_stop;
    QString m_error;
    qint64 m_frames = 0;
    Damage m_damage;
};
