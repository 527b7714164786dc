#pragma once

#include "PcmFormat.h"
#include "PcmSink.h"

#include <QtGlobal>

// Scales raw PCM by a gain in floating point: each sample is taken as a float (integers exactly), multiplied,
// and brought back to its own format, rounded to the nearest step and held within the format's range. A gain
// of exactly 1 changes nothing, and callers skip it so that a lossless join stays bit for bit.
void applyPcmGain(char* samples, qint64 frames, const PcmFormat& format, double gain);

// A sink that scales what is written into it by one gain before it passes it on: the levelling of one source
// as its samples are relayed.
class GainSink final : public PcmSink
{
public:
    GainSink(PcmSink& target, const PcmFormat& format, double gain);

    char* reserve(int* frames) override;
    void commit(int frames) override;

private:
    PcmSink& m_target;
    PcmFormat m_format;
    double m_gain;
    char* m_room = nullptr;
};
