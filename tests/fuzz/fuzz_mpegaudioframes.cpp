#include "MpegAudioFrames.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>
#include <cstddef>
#include <cstdint>

// The MP3 frame walk over a file of the fuzzer's bytes, started as the probe starts it: where the first frame
// header lies (the info frame, in a file laid out the plain way) and at the frame after it (the first audio
// frame, where FFmpeg's first packet lies).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // FFmpeg finds the first frame after a tag or some junk; a few KiB is where plain files have it.
    constexpr std::size_t kSearched = 8192;
    for (std::size_t at = 0; at + 4 <= size && at < kSearched; ++at) {
        const std::optional<MpegAudioFrames::Header> header =
            MpegAudioFrames::parseHeader(qFromBigEndian<quint32>(data + at));
        if (!header)
            continue;
        for (const qint64 first : {qint64(at), qint64(at) + header->frameBytes}) {
            MpegAudioFrames::infoFrameBefore(file, first);
            MpegAudioFrames::countToEnd(file, first);
        }
        break;
    }
    return 0;
}
