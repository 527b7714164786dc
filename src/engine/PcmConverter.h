#pragma once

#include "LibAvPointers.h"
#include "PcmFormat.h"

#include <QString>

class PcmSink;

// Turns a decoder's frames into the join's raw PCM with FFmpeg's resampler, as FFmpeg's own program does for
// "-ar RATE -ch_layout LAYOUT -f RAW": the sample format converted (a widening of integers is exact), the
// rate changed only where it differs, channels remixed by the resampler's rules, except that a mono source
// of a stereo output goes to both channels unchanged. Frames already in the output's form are copied. The
// form of the frames may change on the way (a chained Ogg file): what was converted so far is flushed first.
class PcmConverter final
{
public:
    PcmConverter(const LibAv& av, const PcmFormat& output);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // 0, AVERROR_EXIT when the sink takes no more, or another of FFmpeg's error codes.
    int convert(const AVFrame& frame, PcmSink& sink);
    // Gives what the resampler still holds, at the end of a source.
    int flush(PcmSink& sink);

    // Frames given to the sink so far.
    qint64 frames() const { return m_frames; }

private:
    struct InputForm
    {
        int format = -1;
        int sampleRate = 0;
        int channels = 0;
        quint64 layoutMask = 0; // for a layout of the native order; 0 for any other
        int layoutOrder = -1;

        bool operator==(const InputForm&) const = default;
    };

    int setUp(const AVFrame& frame);
    int copy(const AVFrame& frame, PcmSink& sink);
    int resample(const unsigned char* const* input, int inputFrames, PcmSink& sink);

    const LibAv& m_av;
    PcmFormat m_output;
    int m_outputFormat;
    ResamplerPointer m_resampler;
    bool m_passThrough = false;
    bool m_ready = false;
    InputForm m_input;
    qint64 m_frames = 0;
};
