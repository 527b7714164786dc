#include "TruePeak.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Built with -ffp-contract=off: a multiply and an add fused into one step would round otherwise than
// libebur128 does.

namespace {

// libebur128's interpolator: 49 taps; a coefficient this small is left out.
constexpr unsigned kTaps = 49;
constexpr double kAlmostZero = 0.000001;
// Samples looked at for one decision whether to oversample, per channel.
constexpr std::size_t kBlockFrames = 32;

unsigned oversamplingFor(int sampleRate)
{
    if (sampleRate < 96000)
        return 4;
    if (sampleRate < 192000)
        return 2;
    return 1;
}

} // namespace

TruePeak::TruePeak(int channels, int sampleRate)
    : m_channels(std::max(1, channels))
{
    const unsigned factor = oversamplingFor(sampleRate);
    if (factor > 1) {
        // As libebur128 lays out its polyphase filter: coefficient j goes to phase j % factor and applies to
        // the sample j / factor behind the newest, in the order of j.
        m_phases.resize(factor);
        for (unsigned j = 0; j < kTaps; j++) {
            const double m = double(j) - double(kTaps - 1) / 2.0;
            double c = 1.0;
            if (std::fabs(m) > kAlmostZero)
                c = std::sin(m * M_PI / factor) / (m * M_PI / factor);
            c *= 0.5 * (1 - std::cos(2 * M_PI * j / (kTaps - 1)));
            if (std::fabs(c) > kAlmostZero) {
                m_phases[j % factor].delays.push_back(int(j / factor));
                m_phases[j % factor].coefficients.push_back(c);
                m_history = std::max(m_history, int(j / factor));
            }
        }
        m_gain = 0;
        for (const Phase& phase : m_phases) {
            double sum = 0;
            for (const double c : phase.coefficients)
                sum += std::fabs(c);
            m_gain = std::max(m_gain, sum);
        }
    }
    // Before the first sample the interpolator holds zeros.
    m_histories.assign(std::size_t(m_channels), std::vector<double>(std::size_t(m_history), 0.0));
}

void TruePeak::add(const float* frames, std::size_t count)
{
    if (count == 0)
        return;
    const auto width = std::size_t(m_channels);
    const auto history = std::size_t(m_history);
    m_samples.resize(history + count);
    std::vector<double>& samples = m_samples;
    for (std::size_t channel = 0; channel < width; ++channel) {
        std::vector<double>& before = m_histories[channel];
        std::copy(before.begin(), before.end(), samples.begin());
        for (std::size_t i = 0; i < count; ++i)
            samples[history + i] = double(frames[i * width + channel]);
        for (std::size_t from = 0; from < count; from += kBlockFrames) {
            const std::size_t to = std::min(count, from + kBlockFrames);
            double blockPeak = 0;
            for (std::size_t i = history + from; i < history + to; ++i)
                blockPeak = std::max(blockPeak, std::fabs(samples[i]));
            m_samplePeak = std::max(m_samplePeak, blockPeak);
            if (m_phases.empty())
                continue;
            // The outputs of this block are made from it and the samples just before it.
            double reach = blockPeak;
            for (std::size_t i = from; i < history + from; ++i)
                reach = std::max(reach, std::fabs(samples[i]));
            if (reach * m_gain * (1 + kAlmostZero) >= highest())
                oversample(from, to);
        }
        std::copy(samples.begin() + std::ptrdiff_t(count), samples.begin() + std::ptrdiff_t(count + history),
                  before.begin());
    }
}

// The outputs of every phase for the block's samples [from, to), as libebur128 works each out: its products
// summed from the first coefficient on, in double precision, then taken as a float.
void TruePeak::oversample(std::size_t from, std::size_t to)
{
    const double* newest = m_samples.data() + m_history;
    double highest = 0;
    for (const Phase& phase : m_phases) {
        const std::size_t taps = phase.coefficients.size();
        std::size_t n = from;
#if defined(__SSE2__)
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        __m128d most = _mm_setzero_pd();
        for (; n + 2 <= to; n += 2) {
            __m128d sum = _mm_setzero_pd();
            for (std::size_t t = 0; t < taps; ++t) {
                const __m128d x = _mm_loadu_pd(newest + (std::ptrdiff_t(n) - phase.delays[t]));
                sum = _mm_add_pd(sum, _mm_mul_pd(x, _mm_set1_pd(phase.coefficients[t])));
            }
            most = _mm_max_pd(most, _mm_and_pd(sum, magnitude));
        }
        double pair[2];
        _mm_storeu_pd(pair, most);
        highest = std::max({highest, pair[0], pair[1]});
#endif
        for (; n < to; ++n) {
            double sum = 0.0;
            for (std::size_t t = 0; t < taps; ++t)
                sum += newest[std::ptrdiff_t(n) - phase.delays[t]] * phase.coefficients[t];
            highest = std::max(highest, std::fabs(sum));
        }
    }
    // Rounding to a float keeps the order of magnitudes, so the highest output as a float is the float of the
    // highest.
    m_truePeak = std::max(m_truePeak, double(float(highest)));
}

double TruePeak::highest() const
{
    return std::max(m_truePeak, m_samplePeak);
}
