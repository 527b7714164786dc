#include "LoudnessMeter.h"

#include "SourceDecoder.h"
#include "Translation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ebur128.h>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(LoudnessMeter)

// Frames measured at a time.
constexpr int kBufferFrames = 16384;

// The true peak is the costly part of a measurement (four times oversampled, most of a measurement's time).
// Only blocks whose own sample peak comes within kOvershoot of the highest true peak found so far can raise
// it, so only those are oversampled, each with kContextFrames of the samples around it so that the
// oversampling sees them as they lie in the stream; the rest are skipped. Between skipped and measured parts
// the oversampler gets kContextFrames of zeros: what that ringing adds stays under a skipped block's peak
// times the filter's gain, below the peak found so far.
constexpr int kPeakBlockFrames = 512;
constexpr int kContextFrames = 32;
constexpr double kOvershoot = 2; // 6 dB, more than any band-limited signal's peak lies between its samples

// What each channel of FFmpeg's layouts for 3 to 8 channels is to BS.1770 (see PcmFormat::channelLayout):
// 3.0 is FL FR FC; quad FL FR BL BR; 5.0 FL FR FC BL BR; 5.1 FL FR FC LFE BL BR; 6.1 FL FR FC LFE BC SL SR;
// 7.1 FL FR FC LFE BL BR SL SR. Mono and stereo keep libebur128's own map.
constexpr int L = EBUR128_LEFT, R = EBUR128_RIGHT, C = EBUR128_CENTER, LFE = EBUR128_UNUSED,
              LS = EBUR128_LEFT_SURROUND, RS = EBUR128_RIGHT_SURROUND, BC = EBUR128_Mp180;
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
    ebur128_state* meter = nullptr; // the integrated loudness, of every sample
    ebur128_state* peaks = nullptr; // the true peak, of the blocks that can raise it
    int channels = 0;
    bool feeding = false;       // the last block went to `peaks`
    double highest = 0;         // the highest true peak so far, as a factor
    std::vector<float> history; // the last kContextFrames frames before the block at hand
    std::vector<float> silence;

    ~State()
    {
        if (meter)
            ebur128_destroy(&meter);
        if (peaks)
            ebur128_destroy(&peaks);
    }

    void measurePeaks(const float* samples, int frames);
    void rememberHistory(const float* samples, int frames);
};

void LoudnessMeter::State::measurePeaks(const float* samples, int frames)
{
    const auto width = std::size_t(channels);
    for (int at = 0; at < frames; at += kPeakBlockFrames) {
        const int count = std::min(kPeakBlockFrames, frames - at);
        const float* block = samples + std::size_t(at) * width;
        float blockPeak = 0;
        for (std::size_t i = 0; i < std::size_t(count) * width; ++i)
            blockPeak = std::max(blockPeak, std::abs(block[i]));
        if (double(blockPeak) * kOvershoot >= highest) {
            if (!feeding)
                ebur128_add_frames_float(peaks, history.data(), kContextFrames);
            ebur128_add_frames_float(peaks, block, std::size_t(count));
            feeding = true;
            for (int channel = 0; channel < channels; ++channel) {
                double peak = 0;
                if (ebur128_true_peak(peaks, unsigned(channel), &peak) == EBUR128_SUCCESS)
                    highest = std::max(highest, peak);
            }
        } else if (feeding) {
            // What follows the measured part, then quiet.
            ebur128_add_frames_float(peaks, block, std::size_t(std::min(count, kContextFrames)));
            ebur128_add_frames_float(peaks, silence.data(), kContextFrames);
            feeding = false;
        }
        rememberHistory(block, count);
    }
}

void LoudnessMeter::State::rememberHistory(const float* samples, int frames)
{
    const auto width = std::size_t(channels);
    const auto kept = std::size_t(std::min(frames, kContextFrames)) * width;
    std::move(history.begin() + std::ptrdiff_t(kept), history.end(), history.begin());
    std::copy(samples + std::size_t(frames) * width - kept, samples + std::size_t(frames) * width,
              history.end() - std::ptrdiff_t(kept));
}

LoudnessMeter::LoudnessMeter(const PcmFormat& format)
    : m_state(std::make_unique<State>())
    , m_format(format)
{
    if (!format.isValid() || format.kind != SampleKind::F32)
        return;
    m_state->meter = ebur128_init(unsigned(format.channels), unsigned(format.sampleRate), EBUR128_MODE_I);
    m_state->peaks =
        ebur128_init(unsigned(format.channels), unsigned(format.sampleRate), EBUR128_MODE_TRUE_PEAK);
    if (!m_state->meter || !m_state->peaks) {
        m_state = std::make_unique<State>();
        return;
    }
    if (std::size_t(format.channels) < kChannelMaps.size()) {
        const std::vector<int>& map = kChannelMaps[std::size_t(format.channels)];
        for (std::size_t channel = 0; channel < map.size(); ++channel)
            ebur128_set_channel(m_state->meter, unsigned(channel), map[channel]);
    }
    m_state->channels = format.channels;
    m_state->history.assign(std::size_t(kContextFrames) * std::size_t(format.channels), 0.0f);
    m_state->silence = m_state->history;
    m_buffer.resize(std::size_t(kBufferFrames) * std::size_t(format.channels));
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isValid() const
{
    return m_state->meter != nullptr;
}

char* LoudnessMeter::reserve(int* frames)
{
    if (!isValid())
        return nullptr;
    *frames = kBufferFrames;
    return reinterpret_cast<char*>(m_buffer.data());
}

void LoudnessMeter::commit(int frames)
{
    if (!isValid() || frames <= 0)
        return;
    ebur128_add_frames_float(m_state->meter, m_buffer.data(), std::size_t(frames));
    m_state->measurePeaks(m_buffer.data(), frames);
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
    double highest = 0;
    for (int channel = 0; channel < m_format.channels; ++channel) {
        double peak = 0;
        if (ebur128_true_peak(m_state->peaks, unsigned(channel), &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    if (highest > 0)
        loudness.truePeak = 20 * std::log10(highest);
    return loudness;
}

double LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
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
    format.kind = SampleKind::F32;
    auto meter = std::make_unique<LoudnessMeter>(format);
    if (!meter->isValid()) {
        *error =
            tr("its %1 channels at %2 Hz cannot be measured").arg(format.channels).arg(format.sampleRate);
        return nullptr;
    }
    SourceDecoder decoder(av, format, stop);
    if (decoder.decode(path, *meter) != SourceDecoder::Ending::Done) {
        *error = decoder.error();
        return nullptr;
    }
    error->clear();
    return meter;
}
