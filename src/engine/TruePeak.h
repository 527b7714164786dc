#pragma once

#include <cstddef>
#include <vector>

// The true peak of interleaved float samples, as libebur128 (1.2) measures it in EBU128_MODE_TRUE_PEAK: each
// channel oversampled by its polyphase interpolator (49 taps of a Hann-windowed sinc, four times below
// 96 kHz, twice below 192 kHz, not at all from there on), the highest magnitude of its outputs as floats, or
// the highest sample where that is higher. The same coefficients are applied in the same order, in double
// precision, so the result is libebur128's to the bit; but the work is laid out so that the processor does
// two outputs at once, and a block that cannot raise the peak found so far is not oversampled at all: no
// output exceeds the largest sample it is made from times the sum of its filter's coefficients' magnitudes.
class TruePeak final
{
public:
    TruePeak(int channels, int sampleRate);

    void add(const float* frames, std::size_t count);

    // The highest true peak of all channels so far, as a factor (1 is full scale).
    double highest() const;

private:
    struct Phase
    {
        std::vector<int> delays; // of each coefficient's sample, behind the newest one
        std::vector<double> coefficients;
    };

    // The channel at hand is in m_samples.
    void oversample(std::size_t from, std::size_t to);

    int m_channels;
    std::vector<Phase> m_phases;
    int m_history = 0;                            // samples of each channel the interpolator looks back on
    double m_gain = 1.0;                          // the largest sum of one phase's coefficients' magnitudes
    std::vector<std::vector<double>> m_histories; // per channel, the last samples added
    std::vector<double> m_samples;                // one channel's history, then its block at hand
    double m_truePeak = 0;                        // of every channel's outputs, as floats
    double m_samplePeak = 0;                      // of every channel's samples
};
