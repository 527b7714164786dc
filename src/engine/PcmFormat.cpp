#include "PcmFormat.h"

#include <array>

namespace {

// One layout per channel count, chosen so that every multichannel encoder here takes it (libopus and
// libvorbis want Vorbis's channel orders, AC-3 up to 5.1).
constexpr std::array<const char*, 8> kLayouts{"mono", "stereo", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};

} // namespace

QString PcmFormat::rawFormat() const
{
    switch (kind) {
    case SampleKind::S16:
        return QStringLiteral("s16le");
    case SampleKind::S24:
    case SampleKind::S32:
        return QStringLiteral("s32le");
    case SampleKind::F32:
        break;
    }
    return QStringLiteral("f32le");
}

QString PcmFormat::channelLayout() const
{
    if (channels >= 1 && channels <= int(kLayouts.size()))
        return QString::fromLatin1(kLayouts[std::size_t(channels - 1)]);
    return QStringLiteral("%1c").arg(channels);
}
