#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <optional>

// What FFmpeg's libraries read from a media file: its duration, and the first audio stream's codec, sample
// rate, channel count and sample format.
struct AudioFacts
{
    bool readable = false;         // the file could be opened and its streams read
    QString error;                 // why not, when it could not
    double durationSeconds = -1.0; // below zero when unknown
    bool hasAudio = false;
    QString codec;      // FFmpeg's codec name: "mp3", "pcm_s16le", ...
    int sampleRate = 0; // Hz
    int channels = 0;
    QString sampleFormat; // FFmpeg's sample format name: "s16", "fltp", ...
    // Resolution of a lossless stream (16, 24, 32, ...); 0 for a lossy codec.
    int bitsPerSample = 0;

    // For the judgement of a join and of a stream copy.
    bool durationIsEstimate = false; // guessed from the bit rate (an MP3 without a Xing header, ...)
    int profile = -1;                // FFmpeg's profile number (AAC LC, HE-AAC, ...); -1 when none
    QByteArray decoderSetup;         // the set-up data its decoding depends on, where it varies by file

    bool isPcm() const { return codec.startsWith(QLatin1String("pcm_")); }
};
Q_DECLARE_METATYPE(AudioFacts)

namespace MediaProbe {

// Reads the file in this process; safe to call from several threads at once.
AudioFacts probe(const QString& path);

// The short name of the file format (muxer) FFmpeg picks for `outputPath` by its extension, such as "ipod"
// for .m4a and .m4b; empty when the extension tells it nothing.
QString muxerFor(const QString& outputPath);

// Whether FFmpeg's `muxer` can hold audio of `codec` (with that sample rate and channel count) without
// re-encoding: true, false, or nothing when FFmpeg cannot tell.
std::optional<bool> containerCanHold(const QString& muxer, const QString& codec, int sampleRate = 0,
                                     int channels = 0);

// FFmpeg's long name of `muxer`, such as "raw FLAC"; empty when there is none.
QString containerName(const QString& muxer);

} // namespace MediaProbe
