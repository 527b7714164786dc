#include "OutputFormats.h"

#include <algorithm>

namespace {

// The rates FFmpeg 5.1's encoders list (`ffmpeg -h encoder=NAME`), highest first.
constexpr std::array<int, 13> kAnyRate{};
constexpr std::array<int, 13> kMp3Rates{48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
constexpr std::array<int, 13> kMp2Rates{48000, 44100, 32000, 24000, 22050, 16000};
constexpr std::array<int, 13> kAacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
constexpr std::array<int, 13> kAc3Rates{48000, 44100, 32000};
// libopus takes 8 to 48 kHz, but Opus is decoded at 48 kHz whatever it was made from.
constexpr std::array<int, 13> kOpusRates{48000};

// The bit rates offered for each lossy encoder (kbps): each is taken by the encoder at 44.1 and 48 kHz, mono
// and stereo (libopus takes at most 256 kbps a channel, libvorbis 48 to 224 kbps in stereo and mono at those
// rates, FFmpeg's MP2 encoder no 40 kbps).
constexpr std::array<int, 14> kNoBitrates{};
constexpr std::array<int, 14> kCommonBitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 14> kOpusBitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256};
constexpr std::array<int, 14> kVorbisBitrates{48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<int, 14> kMp2Bitrates{32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Lossy encoders take floats; only their F32 column is filled. WAV may outgrow its 4 GiB limit in a long
// join at a high resolution: "-rf64 auto" turns such a file into RF64 and leaves smaller ones plain WAV.
constexpr std::array<OutputFormat, 15> kFormats{{
    {"MP3",
     "mp3",
     "mp3",
     false,
     2,
     0,
     kMp3Rates,
     {nullptr, nullptr, nullptr, "-c:a libmp3lame -q:a 2"},
     kCommonBitrates},
    {"WAV",
     "wav",
     "wav",
     true,
     8,
     0,
     kAnyRate,
     {"-c:a pcm_s16le -rf64 auto", "-c:a pcm_s24le -rf64 auto", "-c:a pcm_s32le -rf64 auto",
      "-c:a pcm_f32le -rf64 auto"},
     kNoBitrates},
    {"M4A",
     "m4a",
     "ipod",
     false,
     8,
     0,
     kAacRates,
     {nullptr, nullptr, nullptr, "-c:a aac -b:a 192k"},
     kCommonBitrates},
    {"WMA",
     "wma",
     "asf",
     false,
     2,
     48000,
     kAnyRate,
     {nullptr, nullptr, nullptr, "-c:a wmav2 -b:a 192k"},
     kCommonBitrates},
    {"FLAC",
     "flac",
     "flac",
     true,
     8,
     655350,
     kAnyRate,
     {"-c:a flac -sample_fmt s16 -frame_size 4608",
      "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24 -frame_size 4608", nullptr, nullptr},
     kNoBitrates},
    {"WEBM",
     "webm",
     "webm",
     false,
     8,
     0,
     kOpusRates,
     {nullptr, nullptr, nullptr, "-c:a libopus -b:a 128k"},
     kOpusBitrates},
    {"AIFF",
     "aiff",
     "aiff",
     true,
     8,
     0,
     kAnyRate,
     {"-c:a pcm_s16be", "-c:a pcm_s24be", "-c:a pcm_s32be", "-c:a pcm_f32be"},
     kNoBitrates},
    {"AAC",
     "aac",
     "adts",
     false,
     8,
     0,
     kAacRates,
     {nullptr, nullptr, nullptr, "-c:a aac -b:a 192k"},
     kCommonBitrates},
    {"OGG",
     "ogg",
     "ogg",
     false,
     8,
     0,
     kAnyRate,
     {nullptr, nullptr, nullptr, "-c:a libvorbis -q:a 5"},
     kVorbisBitrates},
    {"OPUS",
     "opus",
     "opus",
     false,
     8,
     0,
     kOpusRates,
     {nullptr, nullptr, nullptr, "-c:a libopus -b:a 128k"},
     kOpusBitrates},
    {"AC3",
     "ac3",
     "ac3",
     false,
     6,
     0,
     kAc3Rates,
     {nullptr, nullptr, nullptr, "-c:a ac3 -b:a 192k"},
     kCommonBitrates},
    {"EAC3",
     "eac3",
     "eac3",
     false,
     6,
     0,
     kAc3Rates,
     {nullptr, nullptr, nullptr, "-c:a eac3 -b:a 192k"},
     kCommonBitrates},
    {"MP2",
     "mp2",
     "mp2",
     false,
     2,
     0,
     kMp2Rates,
     {nullptr, nullptr, nullptr, "-c:a mp2 -b:a 192k"},
     kMp2Bitrates},
    {"WV",
     "wv",
     "wv",
     true,
     8,
     0,
     kAnyRate,
     {"-c:a wavpack -sample_fmt s16p", "-c:a wavpack -sample_fmt s32p -bits_per_raw_sample 24",
      "-c:a wavpack -sample_fmt s32p", "-c:a wavpack -sample_fmt fltp"},
     kNoBitrates},
    // An audiobook: AAC in the iPod flavour of MP4, with its chapters and cover, under the name players
    // look for.
    {"M4B",
     "m4b",
     "ipod",
     false,
     8,
     0,
     kAacRates,
     {nullptr, nullptr, nullptr, "-c:a aac -b:a 192k"},
     kCommonBitrates},
}};

// Opus chapters are written as tags here rather than by FFmpeg: its Opus writer rounds each start to whole
// seconds before adding the milliseconds (1.6 s comes out as 2.6 s). A picture mapped into WMA would become a
// video track; WEBM, Ogg and Opus, WavPack and WAV refuse pictures. AIFF and ADTS AAC carry tags (and AIFF
// pictures and chapters) only in an ID3v2 tag, which their muxers write when asked. Matroska and WebM drop
// the padding of every copied source; the others keep it in the packets.
constexpr std::array<Container, 17> kContainers{{
    {"mp3", ChapterStyle::Native, true, "mjpeg png gif bmp tiff", "", false},
    {"wav", ChapterStyle::None, true, nullptr, "", false},
    {"ipod", ChapterStyle::Native, true, "mjpeg png bmp", "", false},
    {"mp4", ChapterStyle::Native, true, "mjpeg png bmp", "", false},
    {"asf", ChapterStyle::None, true, nullptr, "", false},
    {"flac", ChapterStyle::VorbisComment, true, "mjpeg png gif bmp tiff", "", false},
    {"webm", ChapterStyle::Native, true, nullptr, "", true},
    {"matroska", ChapterStyle::Native, true, nullptr, "", true},
    {"aiff", ChapterStyle::Native, true, "mjpeg png gif bmp tiff", "-write_id3v2 1", false},
    {"adts", ChapterStyle::None, true, nullptr, "-write_id3v2 1", false},
    {"ogg", ChapterStyle::VorbisComment, true, nullptr, "", false},
    {"opus", ChapterStyle::VorbisComment, true, nullptr, "", false},
    {"ac3", ChapterStyle::None, false, nullptr, "", false},
    {"eac3", ChapterStyle::None, false, nullptr, "", false},
    {"mp2", ChapterStyle::None, false, nullptr, "", false},
    {"wv", ChapterStyle::None, true, nullptr, "", false},
    {"spdif", ChapterStyle::None, false, nullptr, "", false},
}};

} // namespace

int OutputFormat::supportedRate(int highest) const
{
    if (rates[0] == 0)
        return maxSampleRate > 0 ? std::min(highest, maxSampleRate) : highest;
    int lowest = rates[0];
    for (int rate : rates) {
        if (rate == 0)
            break;
        if (rate <= highest)
            return rate;
        lowest = rate;
    }
    return lowest;
}

QStringList OutputFormat::codecArguments(SampleKind kind, int kbps) const
{
    QStringList args =
        QString::fromLatin1(codecs[std::size_t(kind)]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!acceptsBitrate(kbps))
        return args;
    // "-c:a ENCODER" stays; the bit rate takes the place of the format's own quality.
    return args.first(2) << QStringLiteral("-b:a") << QStringLiteral("%1k").arg(kbps);
}

QList<int> OutputFormat::bitrates() const
{
    QList<int> result;
    for (int kbps : bitrateSteps) {
        if (kbps > 0)
            result.append(kbps);
    }
    return result;
}

const Container& OutputFormat::container() const
{
    // Every format's muxer is in the table (the formats' test holds them to it).
    const Container* own = OutputFormats::container(QLatin1String(muxer));
    Q_ASSERT(own);
    return *own;
}

namespace OutputFormats {

std::span<const OutputFormat> all()
{
    return kFormats;
}

QStringList names()
{
    QStringList result;
    for (const OutputFormat& format : kFormats)
        result.append(format.displayName());
    return result;
}

const OutputFormat* find(const QString& name)
{
    for (const OutputFormat& format : kFormats) {
        if (name == QLatin1String(format.name))
            return &format;
    }
    return nullptr;
}

const OutputFormat* findIgnoringCase(const QString& name)
{
    for (const OutputFormat& format : kFormats) {
        if (name.compare(QLatin1String(format.name), Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

const OutputFormat* withExtension(const QString& extension)
{
    if (extension.isEmpty())
        return nullptr;
    for (const OutputFormat& format : kFormats) {
        if (format.extensions().contains(extension, Qt::CaseInsensitive))
            return &format;
    }
    return nullptr;
}

const Container* container(const QString& muxer)
{
    for (const Container& entry : kContainers) {
        if (muxer == QLatin1String(entry.muxer))
            return &entry;
    }
    return nullptr;
}

const OutputFormat& fallback()
{
    return kFormats.front();
}

} // namespace OutputFormats
