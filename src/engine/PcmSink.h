#pragma once

// Where decoded raw PCM goes, written in place: the decoder asks for room, fills some of it and says how
// many frames (samples of every channel) it wrote.
class PcmSink
{
public:
    virtual ~PcmSink() = default;

    // Room for at least one frame, with `frames` set to how many fit; null when the receiver takes no more
    // (the join is stopping).
    virtual char* reserve(int* frames) = 0;
    // The first `frames` frames of the room last reserved are filled.
    virtual void commit(int frames) = 0;

protected:
    PcmSink() = default;
    PcmSink(const PcmSink&) = default;
    PcmSink& operator=(const PcmSink&) = default;
};
