#pragma once

#include "PcmFormat.h"
#include "PcmSink.h"

#include <QList>
#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

struct LibAv;

// A source's loudness as ITU-R BS.1770 (EBU R128) measures it.
struct Loudness
{
    static constexpr double kNone = -std::numeric_limits<double>::infinity();

    double integrated = kNone; // LUFS; kNone when nothing passes the gate (silence, under 0.4 s)
    double truePeak = kNone;   // dBTP, the highest of the channels; kNone for digital silence

    bool hasLoudness() const { return integrated > kNone; }
};

// Measures the integrated loudness of interleaved float samples with libebur128, the reference
// implementation, and their true peak as libebur128 measures it, to the bit (TruePeak). It is a sink: a
// SourceDecoder decodes a source into it, at the rate and channels the samples will be joined at, so that
// what it measures is what the join relays. Channels are weighted by their place in FFmpeg's layout for their
// count (PcmFormat::channelLayout); a low-frequency channel counts for nothing.
class LoudnessMeter final : public PcmSink
{
public:
    // `format` must be F32.
    explicit LoudnessMeter(const PcmFormat& format);
    ~LoudnessMeter() override;
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False when libebur128 cannot measure this format (or lacked memory).
    bool isValid() const;

    char* reserve(int* frames) override;
    void commit(int frames) override;

    Loudness result() const;
    // The integrated loudness of several measured sources taken as one programme (their gated blocks
    // together), as the loudness of their join would be; kNone when nothing passes the gate.
    static double together(const std::vector<const LoudnessMeter*>& meters);

    // Decodes the file at `path` to `format` as floats and measures it. `error` says why it could not be
    // decoded, in words, without the file's name; empty when it could. `stop` ends it early.
    static std::unique_ptr<LoudnessMeter> measure(const LibAv& av, const QString& path, PcmFormat format,
                                                  const std::atomic<bool>& stop, QString* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
    PcmFormat m_format;
    std::vector<float> m_buffer;
};
