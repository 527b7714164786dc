/*
 * Measures the integrated loudness and true peak of float PCM by acting as the sink that a decoder
 * fills. The decoder writes into the buffer lent by reserve(), and commit() feeds those frames to
 * both libebur128 and the peak meter. measure() does this for a whole file, result() reads one
 * meter, and together() gives one loudness for several.
 */
#include "LoudnessMeter.h"

#include "SourceDecoder.h"
#include "Translation.h"
#include "TruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ebur128.h>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(LoudnessMeter)

// Frames measured at a time.
constexpr int kBufferFrames = 16384;

// What each channel of FFmpeg's layouts for 3 to 8 channels is to BS.1770 (see PcmFormat::channelLayout):
// 3.0 is FL FR FC; quad FL FR BL BR; 5.0 FL FR FC BL BR; 5.1 FL FR FC LFE BL BR; 6.1 FL FR FC LFE BC SL SR;
// 7.1 FL FR FC LFE BL BR SL SR. Mono and stereo keep libebur128's own map.
constexpr int L = EBUR128_LEFT, R = EBUR128_RIGHT, C = EBUR128_CENTER, LFE = EBUR128_UNUSED,
              LS = EBUR128_LEFT_SURROUND, RS = EBUR128_RIGHT_SURROUND, BC = EBUR128_Mp180;
// Indexed by channel count; the empty entries for 0 to 2 make the constructor's loop set nothing.
// In the 8-channel row the back and side pairs both count as surrounds, and LFE is left out of the
// loudness.
const std::array<std::vector<int>, 9> kChannelMaps{{
    {},
    {},
    {},
    {L, R, C},
    {L, R, LS, RS},
    {L, R, C, LS, RS},
    {L, R, C, LFE, LS, RS},
    {L, R, C, LFE, BC, LS, RS},
    {L, R, C, LFE, LS, RS, LS, RS},
}};

} // namespace

struct LoudnessMeter::State
{
    State(int channels, int sampleRate)
        : peaks(channels, sampleRate)
    {}

    ~State()
    {
        // Null when ebur128_init failed and the constructor dropped the state.
        if (meter)
            ebur128_destroy(&meter);
    }

    ebur128_state* meter = nullptr; // the integrated loudness
    TruePeak peaks;
};

LoudnessMeter::LoudnessMeter(const PcmFormat& format)
    : m_format(format)
{
    // Returning early leaves m_state null, which is what isValid() tests and the other methods
    // check before they touch the state.
    if (!format.isValid() || format.kind != SampleKind::F32)
        return;
    auto state = std::make_unique<State>(format.channels, format.sampleRate);
    state->meter = ebur128_init(unsigned(format.channels), unsigned(format.sampleRate), EBUR128_MODE_I);
    if (!state->meter)
        return;
    if (std::size_t(format.channels) < kChannelMaps.size()) {
        const std::vector<int>& map = kChannelMaps[std::size_t(format.channels)];
        for (std::size_t channel = 0; channel < map.size(); ++channel)
            ebur128_set_channel(state->meter, unsigned(channel), map[channel]);
    }
    // Handed over only once the meter exists, so a non-null m_state implies a non-null meter.
    m_state = std::move(state);
    // Samples are interleaved: stereo needs 16384 × 2 = 32768 floats.
    m_buffer.resize(std::size_t(kBufferFrames) * std::size_t(format.channels));
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isValid() const
{
    return m_state != nullptr;
}

char* LoudnessMeter::reserve(int* frames)
{
    if (!isValid())
        return nullptr;
    *frames = kBufferFrames;
    // The same buffer is lent each time, so frames must be committed before the next ones are
    // written over them.
    return reinterpret_cast<char*>(m_buffer.data());
}

void LoudnessMeter::commit(int frames)
{
    if (!isValid() || frames <= 0)
        return;
    ebur128_add_frames_float(m_state->meter, m_buffer.data(), std::size_t(frames));
    m_state->peaks.add(m_buffer.data(), std::size_t(frames));
}

Loudness LoudnessMeter::result() const
{
    Loudness loudness;
    if (!isValid())
        return loudness;
    double integrated = 0;
    // libebur128 says -HUGE_VAL when no block passes the gate.
    if (ebur128_loudness_global(m_state->meter, &integrated) == EBUR128_SUCCESS && std::isfinite(integrated))
        loudness.integrated = integrated;
    const double highest = m_state->peaks.highest();
    // Digital silence has no logarithm, so truePeak keeps its default. A peak of 0.5 gives about
    // -6.02 dB, and 1.0 gives 0.
    if (highest > 0)
        loudness.truePeak = 20 * std::log10(highest);
    return loudness;
}

double LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
    // Borrowed pointers: the meters must outlive this call. libebur128 gates the blocks of all of
    // them jointly, so the result is not an average of the separate loudness values.
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* meter : meters) {
        if (meter && meter->isValid())
            states.push_back(meter->m_state->meter);
    }
    double integrated = 0;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &integrated) != EBUR128_SUCCESS ||
        !std::isfinite(integrated))
        return Loudness::kNone;
    return integrated;
}

std::unique_ptr<LoudnessMeter> LoudnessMeter::measure(const LibAv& av, const QString& path, PcmFormat format,
                                                      const std::atomic<bool>& stop, QString* error)
{
    // The constructor accepts only F32, so the caller's sample kind is replaced in this local
    // copy, which the decoder then uses as well.
    format.kind = SampleKind::F32;
    auto meter = std::make_unique<LoudnessMeter>(format);
    if (!meter->isValid()) {
        *error =
            tr("its %1 channels at %2 Hz cannot be measured").arg(format.channels).arg(format.sampleRate);
        return nullptr;
    }
    SourceDecoder decoder(av, format, stop);
    // A stop ends here too, so a null result does not by itself mean that the file is bad.
    if (decoder.decode(path, *meter) != SourceDecoder::Ending::Done) {
        *error = decoder.error();
        return nullptr;
    }
    error->clear();
    return meter;
}
