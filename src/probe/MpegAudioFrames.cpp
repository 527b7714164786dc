/*
 * Checks and counts layer III frames by header arithmetic, without decoding any audio. parseHeader
 * turns four bytes into a frame length, and the rest builds on it: isWholeFrame compares it with a
 * packet's size, infoFrameBefore looks for a frame ending exactly at a given offset, and
 * countToEnd hops from header to header through a block buffer. Nothing is kept between calls, but
 * the functions that take a file move its read position.
 */
#include "MpegAudioFrames.h"

#include <QByteArray>
#include <QIODevice>
#include <array>
#include <cstring>
#include <vector>

namespace MpegAudioFrames {
namespace {

// kbit/s by bit rate index, layer III.
constexpr std::array<int, 16> kMpeg1Rates{0,   32,  40,  48,  56,  64,  80,  96,
                                          112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 16> kMpeg2Rates{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::array<int, 3> kMpeg1SampleRates{44100, 48000, 32000};

// Sync, version, layer and sample rate: what stays the same from frame to frame of one stream.
constexpr quint32 kKindMask = 0xffe00000u | (3u << 19) | (3u << 17) | (3u << 10);

// The longest layer III frame: 320 kbit/s at 32 kHz (or 160 kbit/s at 8 kHz), padded.
constexpr int kLongestFrame = 1441;
constexpr int kId3v1Bytes = 128;
constexpr qint64 kBlockBytes = 256 * 1024;

// Takes at most four bytes. The quint8 cast keeps a char of 0x80 or more from being sign-extended
// over the bytes already shifted in.
quint32 bigEndian(const char* bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | quint8(bytes[i]);
    return value;
}

// Reads a file front to back in large blocks into one buffer, for many small reads close together.
class BlockReader final
{
public:
    explicit BlockReader(QIODevice& file)
        : m_file(file)
        , m_block(kBlockBytes)
    {}

    // The `count` bytes at `position`; false when the file ends before them or cannot be read.
    bool read(qint64 position, int count, char* out)
    {
        // A request outside the buffered range refills the buffer from `position` on, so `count`
        // must not exceed kBlockBytes. A failed seek or read leaves m_filled at -1, which makes
        // the next call try the file again.
        if (position < m_start || position + count > m_start + m_filled) {
            m_start = position;
            m_filled = m_file.seek(position) ? m_file.read(m_block.data(), kBlockBytes) : -1;
            if (m_filled < count)
                return false;
        }
        std::memcpy(out, m_block.data() + (position - m_start), size_t(count));
        return true;
    }

private:
    QIODevice& m_file;
    std::vector<char> m_block;
    qint64 m_start = 0;
    qint64 m_filled = 0;
};

} // namespace

std::optional<Header> parseHeader(quint32 word)
{
    const quint32 version = (word >> 19) & 3; // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const quint32 layer = (word >> 17) & 3;   // 1: layer III
    const quint32 rateIndex = (word >> 12) & 15;
    const quint32 sampleRateIndex = (word >> 10) & 3;
    // Refusing rate indexes 0 and 15 keeps frameBytes above zero, so countToEnd always moves
    // forward. Sample rate index 3 would run past the three-entry table.
    if ((word >> 21) != 0x7ff || version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 ||
        sampleRateIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    const bool mono = ((word >> 6) & 3) == 3;
    const bool padded = (word >> 9) & 1;
    Header header;
    // The lower versions halve or quarter the MPEG-1 rate: 44100 becomes 22050 for MPEG-2 and
    // 11025 for MPEG-2.5.
    header.sampleRate = kMpeg1SampleRates[sampleRateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    header.samplesPerFrame = mpeg1 ? 1152 : 576;
    const int kbps = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[rateIndex];
    // 144000 is 1152 samples / 8 bits * 1000. At 128 kbit/s and 44100 Hz this gives 417 bytes,
    // rounded down, or 418 when padded.
    header.frameBytes = (mpeg1 ? 144000 : 72000) * kbps / header.sampleRate + (padded ? 1 : 0);
    header.sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    header.kind = word & kKindMask;
    return header;
}

bool isWholeFrame(const unsigned char* data, qsizetype size)
{
    if (!data || size < 4)
        return false;
    const quint32 word = bigEndian(reinterpret_cast<const char*>(data), 4);
    constexpr quint32 kSyncAndLayer = 0xffe60000; // sync, and the layer bits
    constexpr quint32 kLayerThree = 0xffe20000;
    const bool freeFormat = ((word >> 12) & 15) == 0;
    // Tested before parseHeader, which refuses rate index 0.
    if (freeFormat)
        return (word & kSyncAndLayer) == kLayerThree;
    const std::optional<Header> header = parseHeader(word);
    return header && header->frameBytes == size;
}

std::optional<InfoFrame> infoFrameBefore(QIODevice& file, qint64 firstFrame)
{
    const qint64 from = qMax<qint64>(0, firstFrame - kLongestFrame);
    if (firstFrame < 4 || !file.seek(from))
        return std::nullopt;
    const QByteArray before = file.read(firstFrame - from);
    if (before.size() != firstFrame - from)
        return std::nullopt;
    for (qsizetype at = 0; at + 4 <= before.size(); ++at) {
        const std::optional<Header> header = parseHeader(bigEndian(before.constData() + at, 4));
        // Chance sync bits are weeded out by demanding that the frame end at firstFrame. With
        // firstFrame 2000 the window starts at 559, and a 417-byte frame matches only at 1024,
        // which is file position 1583.
        if (!header || at + header->frameBytes != before.size())
            continue;
        const char* frame = before.constData() + at;
        const qsizetype frameBytes = header->frameBytes;
        qsizetype field = 4 + header->sideInfoBytes;
        if (field + 8 > frameBytes ||
            (std::memcmp(frame + field, "Xing", 4) != 0 && std::memcmp(frame + field, "Info", 4) != 0))
            continue;
        const quint32 flags = bigEndian(frame + field + 4, 4);
        field += 8;
        // Each flag bit announces an optional field ahead of the tag. With all four set in MPEG-1
        // stereo, the tag starts at 44 + 112 = 156.
        const qsizetype tagAt = field + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                                ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
        // The LAME tag: nine bytes naming the encoder, twelve more, then the delay and padding in 24 bits.
        constexpr qsizetype kPaddingAt = 21;
        if (tagAt + kPaddingAt + 3 > frameBytes)
            return std::nullopt; // the tag would lie in the audio: no plain info frame
        InfoFrame info;
        info.position = from + at;
        info.header = *header;
        if (flags & 1) {
            info.frames = bigEndian(frame + field, 4);
            field += 4;
        }
        if (flags & 2)
            info.bytes = bigEndian(frame + field, 4);
        const char* encoder = frame + tagAt;
        // The delay fills the upper 12 bits and the padding the lower 12: 0x2404a4 holds a delay
        // of 576 and a padding of 1188.
        if (std::memcmp(encoder, "LAME", 4) == 0 || std::memcmp(encoder, "Lavf", 4) == 0 ||
            std::memcmp(encoder, "Lavc", 4) == 0)
            info.endPadding = int(bigEndian(encoder + kPaddingAt, 3) & 0xfff);
        return info;
    }
    return std::nullopt;
}

std::optional<qint64> countToEnd(QIODevice& file, qint64 firstFrame)
{
    const qint64 size = file.size();
    BlockReader reader(file);
    qint64 position = firstFrame;
    qint64 frames = 0;
    quint32 kind = 0;
    char bytes[4];
    while (position < size) {
        // An ID3v1 tag has no frame sync, so it must be recognised before the header is parsed.
        // Leaving the loop here keeps `position` below `size`, which the final check accepts.
        if (size - position == kId3v1Bytes && reader.read(position, 3, bytes) &&
            std::memcmp(bytes, "TAG", 3) == 0)
            break;
        if (!reader.read(position, 4, bytes))
            return std::nullopt;
        const std::optional<Header> header = parseHeader(bigEndian(bytes, 4));
        // The first frame sets the kind. Bit rate is not part of it, so variable bit rate files
        // pass.
        if (!header || (frames > 0 && header->kind != kind))
            return std::nullopt;
        kind = header->kind;
        position += header->frameBytes;
        ++frames;
    }
    // A position past the end means the last frame is cut short.
    if (position > size || frames == 0)
        return std::nullopt;
    return frames;
}

} // namespace MpegAudioFrames
