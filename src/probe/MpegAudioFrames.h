#pragma once

#include <QtGlobal>
#include <optional>

class QIODevice;

// The frames of an MPEG audio layer III stream (an MP3 file), read from their four-byte headers alone.
// Reading a long file packet by packet through FFmpeg's demuxer and parser costs far more than hopping from
// header to header; these answer only for a file laid out the plain way, and leave every other file to that
// reading.
namespace MpegAudioFrames {

struct Header
{
    int sampleRate = 0;
    int samplesPerFrame = 0; // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    int frameBytes = 0;      // the whole frame, header included
    int sideInfoBytes = 0;   // what follows the header before the frame's data (and an info frame's tag)
    quint32 kind = 0;        // the header's sync, version, layer and sample rate bits: equal within a stream
};

// A layer III frame header with a set bit rate; nothing for any other four bytes (a free-format frame too).
std::optional<Header> parseHeader(quint32 word);

// Whether `size` bytes at `data` are one whole layer III frame as its header describes it: a packet FFmpeg's
// demuxer gives from damaged data starts without a header, and a cut file's last one is short. A free-format
// frame, whose header gives no length, is taken as whole.
bool isWholeFrame(const unsigned char* data, qsizetype size);

// The info frame (Xing or Info) an encoder puts before the audio frames: its own count of them, the bytes it
// says the stream takes, and the encoder's padding at the end from its LAME tag.
struct InfoFrame
{
    qint64 position = 0;
    Header header;
    std::optional<qint64> frames;
    std::optional<qint64> bytes;
    // The samples the encoder added after the audio (LAME, Lavf and Lavc tags); nothing without such a tag.
    std::optional<int> endPadding;
};

// The info frame that ends exactly where the audio frames begin (`firstFrame`), if there is one.
std::optional<InfoFrame> infoFrameBefore(QIODevice& file, qint64 firstFrame);

// Counts the frames from `firstFrame` to the end of `file`: each must follow the one before with no gap and
// be of the same kind, and the file must end with the last one or with an ID3v1 tag right after it. Nothing
// when the file is laid out in any other way (junk between frames, a cut frame, a change of sample rate).
std::optional<qint64> countToEnd(QIODevice& file, qint64 firstFrame);

} // namespace MpegAudioFrames
