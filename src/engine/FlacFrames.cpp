#include "FlacFrames.h"

#include <array>

namespace FlacFrames {

namespace {

constexpr std::array<quint8, 256> makeCrc8Table()
{
    std::array<quint8, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint8 crc = quint8(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[std::size_t(i)] = crc;
    }
    return table;
}

// CRC-16 eight bytes at a time: table k gives the CRC of a byte followed by k zero bytes, so the CRCs of
// eight bytes at their distances from the end add up (by XOR) to the CRC of all eight. A frame is ten to
// thirty kilobytes, and working its CRC out byte by byte was most of the time spent joining a stream.
using Crc16Tables = std::array<std::array<quint16, 256>, 8>;

constexpr Crc16Tables makeCrc16Tables()
{
    Crc16Tables tables{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint16((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        tables[0][std::size_t(i)] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const quint16 previous = tables[k - 1][i];
            tables[k][i] = quint16((previous << 8) ^ tables[0][previous >> 8]);
        }
    }
    return tables;
}

constexpr std::array<quint8, 256> kCrc8 = makeCrc8Table();
constexpr Crc16Tables kCrc16 = makeCrc16Tables();

// The header's fixed part: sync code and blocking strategy, block size and rate codes, channels and depth.
constexpr int kFixedHeaderBytes = 4;

// The length of the UTF-8-like coded number that starts with `lead`, or 0 when it cannot start one.
int codedNumberBytes(quint8 lead)
{
    if (lead < 0x80)
        return 1;
    for (int bytes = 2; bytes <= 7; ++bytes) {
        const quint8 mask = quint8(0xFF00 >> (bytes + 1));
        const quint8 marker = quint8(0xFF00 >> bytes);
        if ((lead & mask) == marker)
            return bytes;
    }
    return 0;
}

QByteArray codedNumber(quint32 number)
{
    QByteArray bytes;
    if (number < 0x80) {
        bytes.append(char(number));
        return bytes;
    }
    int length = 2;
    while (length < 6 && number >= (quint32(1) << (5 * length + 1)))
        ++length;
    bytes.resize(length);
    for (int i = length - 1; i > 0; --i) {
        bytes[i] = char(0x80 | (number & 0x3F));
        number >>= 6;
    }
    bytes[0] = char(quint8(0xFF00 >> length) | number);
    return bytes;
}

// The bytes after the coded number that the block size and rate codes call for.
int trailingHeaderBytes(quint8 sizeAndRate)
{
    const int sizeCode = sizeAndRate >> 4;
    const int rateCode = sizeAndRate & 0x0F;
    return (sizeCode == 6   ? 1
            : sizeCode == 7 ? 2
                            : 0) +
           (rateCode == 12                     ? 1
            : rateCode == 13 || rateCode == 14 ? 2
                                               : 0);
}

struct Header
{
    int numberAt = kFixedHeaderBytes;
    int numberBytes = 0;
    int bytes = 0; // the whole header, its CRC-8 included
};

bool parseHeader(const QByteArray& frame, Header* header)
{
    if (frame.size() < kFixedHeaderBytes + 4)
        return false;
    const auto byte = [&](int i) { return quint8(frame[i]); };
    // Sync code, and the fixed-blocksize strategy (frames numbered, not samples).
    if (byte(0) != 0xFF || byte(1) != 0xF8)
        return false;
    header->numberBytes = codedNumberBytes(byte(kFixedHeaderBytes));
    if (header->numberBytes == 0 || header->numberBytes > 6)
        return false;
    header->bytes = kFixedHeaderBytes + header->numberBytes + trailingHeaderBytes(byte(2)) + 1;
    if (frame.size() < header->bytes + 2)
        return false;
    return crc8(frame.constData(), header->bytes - 1) == byte(header->bytes - 1);
}

} // namespace

quint8 crc8(const char* data, qsizetype size)
{
    quint8 crc = 0;
    for (qsizetype i = 0; i < size; ++i)
        crc = kCrc8[crc ^ quint8(data[i])];
    return crc;
}

quint16 crc16(const char* data, qsizetype size)
{
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    quint16 crc = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        const quint16 first = quint16(crc ^ ((bytes[i] << 8) | bytes[i + 1]));
        crc = quint16(kCrc16[7][first >> 8] ^ kCrc16[6][first & 0xFF] ^ kCrc16[5][bytes[i + 2]] ^
                      kCrc16[4][bytes[i + 3]] ^ kCrc16[3][bytes[i + 4]] ^ kCrc16[2][bytes[i + 5]] ^
                      kCrc16[1][bytes[i + 6]] ^ kCrc16[0][bytes[i + 7]]);
    }
    for (; i < size; ++i)
        crc = quint16((crc << 8) ^ kCrc16[0][(crc >> 8) ^ bytes[i]]);
    return crc;
}

qint64 frameNumber(const QByteArray& frame)
{
    Header header;
    if (!parseHeader(frame, &header))
        return -1;
    const quint8 lead = quint8(frame[header.numberAt]);
    qint64 number = header.numberBytes == 1 ? lead : lead & (0xFF >> (header.numberBytes + 1));
    for (int i = 1; i < header.numberBytes; ++i)
        number = (number << 6) | (quint8(frame[header.numberAt + i]) & 0x3F);
    return number;
}

QByteArray renumbered(const QByteArray& frame, quint32 number)
{
    Header header;
    if (!parseHeader(frame, &header) || number > 0x7FFFFFFF)
        return {};
    const QByteArray coded = codedNumber(number);
    QByteArray result;
    result.reserve(frame.size() + coded.size());
    result.append(frame.constData(), header.numberAt);
    result.append(coded);
    const int afterNumber = header.numberAt + header.numberBytes;
    result.append(frame.constData() + afterNumber, header.bytes - 1 - afterNumber);
    result.append(char(crc8(result.constData(), result.size())));
    // The subframes as they are; the CRC-16 over the whole frame again.
    result.append(frame.constData() + header.bytes, frame.size() - header.bytes - 2);
    const quint16 crc = crc16(result.constData(), result.size());
    result.append(char(crc >> 8));
    result.append(char(crc & 0xFF));
    return result;
}

QByteArray withTotals(const QByteArray& streamInfo, qint64 totalFrames, quint32 minFrameBytes,
                      quint32 maxFrameBytes, const QByteArray& md5)
{
    if (streamInfo.size() != kStreamInfoBytes || md5.size() != 16)
        return {};
    QByteArray result = streamInfo;
    const auto put24 = [&](int at, quint32 value) {
        result[at] = char(value >> 16);
        result[at + 1] = char(value >> 8);
        result[at + 2] = char(value);
    };
    put24(4, minFrameBytes);
    put24(7, maxFrameBytes);
    // 36 bits of total samples: the low nibble of byte 13 and bytes 14 to 17.
    const quint64 total = quint64(totalFrames) & 0xFFFFFFFFFULL;
    result[13] = char((quint8(result[13]) & 0xF0) | quint8(total >> 32));
    for (int i = 0; i < 4; ++i)
        result[14 + i] = char(total >> (24 - 8 * i));
    result.replace(18, 16, md5);
    return result;
}

qint64 framesStart(QIODevice& file)
{
    if (!file.seek(0) || file.read(4) != "fLaC")
        return -1;
    for (;;) {
        const QByteArray header = file.read(4);
        if (header.size() != 4)
            return -1;
        const qint64 next =
            file.pos() + ((quint8(header[1]) << 16) | (quint8(header[2]) << 8) | quint8(header[3]));
        if (next > file.size() || !file.seek(next))
            return -1;
        if (quint8(header[0]) & 0x80)
            return next;
    }
}

QByteArray channelMaskBlock(quint64 mask)
{
    QByteArray comment("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x");
    comment.append(QByteArray::number(mask, 16));
    QByteArray body;
    // Vorbis comments count in little-endian 32-bit lengths: no vendor, one comment.
    const auto put32 = [&body](quint32 value) {
        for (int i = 0; i < 4; ++i)
            body.append(char(value >> (8 * i)));
    };
    put32(0);
    put32(1);
    put32(quint32(comment.size()));
    body.append(comment);
    QByteArray block;
    block.append(char(0x84)); // the last block; type 4, VORBIS_COMMENT
    block.append(char(body.size() >> 16));
    block.append(char(body.size() >> 8));
    block.append(char(body.size()));
    block.append(body);
    return block;
}

} // namespace FlacFrames
