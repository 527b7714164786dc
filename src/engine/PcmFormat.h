#pragma once

#include <QString>

// How samples travel to an encoder, and so what resolution a file gets.
enum class SampleKind
{
    S16, // signed 16-bit
    S24, // signed 24-bit, carried in the upper bits of signed 32-bit words (the low byte is zero)
    S32, // signed 32-bit
    F32, // 32-bit float
};

// The raw PCM every source is decoded to and the encoder reads: interleaved, little-endian.
struct PcmFormat
{
    int sampleRate = 0;
    int channels = 0;
    SampleKind kind = SampleKind::S16;

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    int bytesPerSample() const { return kind == SampleKind::S16 ? 2 : 4; }
    int frameBytes() const { return bytesPerSample() * channels; }
    // FFmpeg's name of the raw format: "s16le", "s32le" or "f32le".
    QString rawFormat() const;
    // FFmpeg's name of the channel layout used for this many channels: "mono", "stereo", "5.1", ...
    QString channelLayout() const;

    bool operator==(const PcmFormat&) const = default;
};
