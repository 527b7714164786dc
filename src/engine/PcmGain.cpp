/*
 * Multiplies interleaved samples in place, with one integer routine for the three integer kinds
 * and a plain loop for floats. GainSink lends out its target's own buffer, so the samples are
 * scaled where they lie, just before the target's commit().
 */
#include "PcmGain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Integer samples of `Word` scaled and rounded, held within [low, high]; `shift` is where their value lies
// in the word (24-bit samples sit in the upper bits of 32-bit words, whose low byte stays zero).
template<typename Word>
void scaleIntegers(char* samples, qint64 count, double gain, int shift, double low, double high)
{
    for (qint64 i = 0; i < count; ++i) {
        Word word;
        std::memcpy(&word, samples + i * qint64(sizeof(Word)), sizeof(Word));
        // Clamped while still a double, because converting one outside the integer's range is
        // undefined. At 16 bits 30000 times 2 gives 32767; a 24-bit sample in a word of 65536 is
        // 256, times 0.5 is 128, stored as 32768.
        const double value = std::clamp(std::nearbyint(double(word >> shift) * gain), low, high);
        const auto scaled = Word(std::int64_t(value) * (std::int64_t(1) << shift));
        std::memcpy(samples + i * qint64(sizeof(Word)), &scaled, sizeof(Word));
    }
}

} // namespace

void applyPcmGain(char* samples, qint64 frames, const PcmFormat& format, double gain)
{
    const qint64 count = frames * format.channels;
    switch (format.kind) {
    case SampleKind::S16:
        scaleIntegers<std::int16_t>(samples, count, gain, 0, INT16_MIN, INT16_MAX);
        return;
    case SampleKind::S24:
        scaleIntegers<std::int32_t>(samples, count, gain, 8, -8388608.0, 8388607.0);
        return;
    case SampleKind::S32:
        scaleIntegers<std::int32_t>(samples, count, gain, 0, INT32_MIN, INT32_MAX);
        return;
    case SampleKind::F32:
        break;
    }
    // Floats are not clamped: 0.75 times 2 stays 1.5.
    const auto factor = float(gain);
    for (qint64 i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, samples + i * 4, 4);
        value *= factor;
        std::memcpy(samples + i * 4, &value, 4);
    }
}

GainSink::GainSink(PcmSink& target, const PcmFormat& format, double gain)
    : m_target(target)
    , m_format(format)
    , m_gain(gain)
{}

char* GainSink::reserve(int* frames)
{
    m_room = m_target.reserve(frames);
    return m_room;
}

void GainSink::commit(int frames)
{
    // Scales from the start of the reserved room, so each commit() needs a reserve() of its own; a
    // second one would scale the same samples again.
    if (m_room && frames > 0)
        applyPcmGain(m_room, frames, m_format, m_gain);
    m_target.commit(frames);
}
