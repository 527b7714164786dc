#include "OutputFormats.h"

#include <array>

namespace {

constexpr std::array<OutputFormat, 14> kFormats{{
    {"MP3", "mp3", "", "mp3", "-c:a libmp3lame -q:a 2", false},
    {"WAV", "wav", "", "wav", "-c:a pcm_s16le", true},
    {"M4A", "m4a", "m4b", "ipod", "-c:a aac -b:a 192k", false},
    {"WMA", "wma", "", "asf", "-c:a wmav2 -b:a 192k", false},
    {"FLAC", "flac", "", "flac", "-c:a flac", true},
    {"WEBM", "webm", "", "webm", "-c:a libopus -b:a 128k", false},
    {"AIFF", "aiff", "", "aiff", "-c:a pcm_s16be", true},
    {"AAC", "aac", "", "adts", "-c:a aac -b:a 192k", false},
    {"OGG", "ogg", "", "ogg", "-c:a libvorbis -q:a 5", false},
    {"OPUS", "opus", "", "opus", "-c:a libopus -b:a 128k", false},
    {"AC3", "ac3", "", "ac3", "-c:a ac3 -b:a 192k", false},
    {"EAC3", "eac3", "", "eac3", "-c:a eac3 -b:a 192k", false},
    {"MP2", "mp2", "", "mp2", "-c:a mp2 -b:a 192k", false},
    {"WV", "wv", "", "wv", "-c:a wavpack", true},
}};

} // namespace

QStringList OutputFormat::extensions() const
{
    return QStringList{suffix()} + QString::fromLatin1(alsoNamed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList OutputFormat::encoderArguments() const
{
    return QString::fromLatin1(encoderOptions).split(QLatin1Char(' '), Qt::SkipEmptyParts);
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

const OutputFormat& fallback()
{
    return kFormats.front();
}

} // namespace OutputFormats
