#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Where a file's audio lies among its packets. Joined by stream copy, files follow one another packet by
// packet, so each one's priming (the encoder's delay) and padding stay in the output; these figures place
// each file's own start exactly.
struct CopyTiming
{
    bool known = false;
    QString error;           // why not, when not known
    int sampleRate = 0;      // Hz; every figure below counts samples at this rate
    qint64 codedSamples = 0; // what a decoder makes of all the packets, priming and padding included
    qint64 leadSamples = 0;  // of those, the ones before the file's own start: its priming
    // Of those, the ones the last packet says to drop (Matroska drops them, Ogg not).
    qint64 paddingSamples = 0;
    qint64 anchorOffsetUs = 0; // where the concat demuxer anchors the file (its start time) after that start

    // Packets a copy would carry as they are though they cannot be decoded: damaged data the demuxer passed
    // on as packets, a cut last frame, what the demuxer reported as an error while reading.
    qint64 damagedPackets = 0;
    double firstDamageSeconds = -1; // where the first lies, when known
    // The packets' timestamps start over part-way (a chained Ogg file, whose later links bring set-ups of
    // their own): a copy would carry neither the set-ups nor the timing over.
    bool startsOver = false;
};

// One of a file's own chapters (an M4B's chapter track, Matroska chapters, MP3 CHAP frames, CHAPTERnnn
// comments of Ogg and FLAC), as FFmpeg's demuxers read them.
struct SourceChapter
{
    QString title;    // empty when it has none
    double start = 0; // seconds from the file's start
    double end = 0;   // seconds; no earlier than `start`
};

// What FFmpeg's libraries read from a media file: its duration, and the first audio stream's codec, sample
// rate, channel count and sample format.
struct AudioFacts
{
    bool readable = false;         // the file could be opened and its streams read
    QString error;                 // why not, when it could not
    double durationSeconds = -1.0; // below zero when unknown
    bool hasAudio = false;
    int audioStream = -1;  // the index of the first audio stream, which a join takes
    int audioStreams = 0;  // how many audio streams the file holds
    bool hasVideo = false; // a video stream that is not an attached picture
    QString codec;         // FFmpeg's codec name: "mp3", "pcm_s16le", ...
    int sampleRate = 0;    // Hz
    int channels = 0;
    QString sampleFormat; // FFmpeg's sample format name: "s16", "fltp", ...
    // Resolution of a lossless stream (16, 24, 32, ...); 0 for a lossy codec.
    int bitsPerSample = 0;
    // Bits a second of the audio stream as the file says, else of the whole file when it holds nothing but
    // the audio; 0 when unknown.
    qint64 bitRate = 0;
    // Why the first audio could not be decoded, when that was tried (ReadingDepth::tryDecoding) and failed.
    QString decodeError;

    // For the judgement of a join and of a stream copy.
    bool durationIsEstimate = false; // guessed from the bit rate (an MP3 without a Xing header, ...)
    int profile = -1;                // FFmpeg's profile number (AAC LC, HE-AAC, ...); -1 when none
    QByteArray decoderSetup;         // the set-up data its decoding depends on, where it varies by file

    // What a joined file takes over from its sources. The picture is always looked for; the tags and the
    // file's own chapters are read only when asked for, so that a long list does not hold every file's tags.
    QMap<QString, QString> tags;   // the common tags that are set, under FFmpeg's generic keys ("title", ...)
    int pictureStream = -1;        // the index of the stream holding the attached picture (the cover), or -1
    QString pictureCodec;          // that picture's codec: "mjpeg", "png", ...
    QList<SourceChapter> chapters; // the file's own chapters, in order; read with the tags
    // Read only for a join that may copy the file's packets.
    CopyTiming copyTiming;

    bool hasPicture() const { return pictureStream >= 0; }
    bool isPcm() const { return codec.startsWith(QLatin1String("pcm_")); }
};
Q_DECLARE_METATYPE(AudioFacts)

namespace MediaProbe {

enum class TagReading
{
    Skip,
    Read
};

// What is read of a file beyond its facts.
struct ReadingDepth
{
    TagReading tags = TagReading::Skip;
    bool copyTiming = false;
    // Decode the first audio, so that a file whose headers read well but whose audio does not decode is
    // found out when it is read rather than when it is joined.
    bool tryDecoding = false;
};

// Reads the file in this process; safe to call from several threads at once.
AudioFacts probe(const QString& path, TagReading tags = TagReading::Skip);

// Asked while a file is read: true when nobody wants the result any more, which ends the reading at FFmpeg's
// next look (the file's next read, the next packet). Called on the reading thread.
using Abandoned = std::function<bool()>;

// probe() with what `depth` asks for besides, from one opening of the file.
AudioFacts read(const QString& path, ReadingDepth depth, const Abandoned& abandoned = {});

// Reads the packets of the file's first audio stream (no decoding) to find its CopyTiming; a plain MP3 file's
// frames are counted from their headers.
CopyTiming readCopyTiming(const QString& path);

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
