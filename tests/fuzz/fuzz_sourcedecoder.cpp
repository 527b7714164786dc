#include "FuzzFile.h"
#include "LibAv.h"
#include "PcmFormat.h"
#include "PcmSink.h"
#include "SourceDecoder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Takes every decoded frame and keeps none.
class DiscardingSink final : public PcmSink
{
public:
    explicit DiscardingSink(const PcmFormat& format)
        : m_room(std::size_t(kFrames) * std::size_t(format.frameBytes()))
    {}

    char* reserve(int* frames) override
    {
        *frames = kFrames;
        return m_room.data();
    }
    void commit(int) override {}

private:
    static constexpr int kFrames = 4096;
    std::vector<char> m_room;
};

// The raw PCM a join could ask for: the rate, channels and resolution come from one byte.
PcmFormat outputFor(std::uint8_t choice)
{
    constexpr int kRates[] = {8000, 22050, 44100, 48000, 96000};
    constexpr SampleKind kKinds[] = {SampleKind::S16, SampleKind::S24, SampleKind::S32, SampleKind::F32};
    PcmFormat format;
    format.sampleRate = kRates[choice % 5];
    format.channels = 1 + (choice / 5) % 8;
    format.kind = kKinds[(choice / 40) % 4];
    return format;
}

} // namespace

// One source decoded in this process as a re-encode decodes it: the first byte chooses the PCM to convert
// to, the rest is the file. FFmpeg's libraries are opened as the program opens them, with their largest
// allocation capped (LibAv::kMaxAllocationBytes).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const LibAv* const av = LibAv::get();
    if (!av)
        std::abort(); // without FFmpeg's libraries there is nothing to fuzz
    static FuzzFile file;
    file.write(data + 1, size - 1);
    const PcmFormat output = outputFor(data[0]);
    const std::atomic<bool> stop{false};
    DiscardingSink sink(output);
    SourceDecoder decoder(*av, output, stop);
    decoder.decode(file.path(), sink);
    return 0;
}
