#pragma once

#include "LibAv.h"

#include <memory>
#include <type_traits>

// Owning pointers to the FFmpeg objects the program holds, each released through the opened library table
// by the function FFmpeg gives for it, whichever way the holder ends.
template<typename T, auto Release> struct LibAvRelease
{
    const LibAv* av = nullptr;

    void operator()(T* object) const
    {
        const auto release = av->*Release;
        if constexpr (std::is_invocable_v<decltype(release), T**>)
            release(&object);
        else
            release(object);
    }
};

template<typename T, auto Release> using LibAvPointer = std::unique_ptr<T, LibAvRelease<T, Release>>;

// A file opened for reading (avformat_open_input).
using InputContextPointer = LibAvPointer<AVFormatContext, &LibAv::avformat_close_input>;
// A muxer's context that opened no file (avformat_alloc_output_context2).
using OutputContextPointer = LibAvPointer<AVFormatContext, &LibAv::avformat_free_context>;
using CodecContextPointer = LibAvPointer<AVCodecContext, &LibAv::avcodec_free_context>;
using FramePointer = LibAvPointer<AVFrame, &LibAv::av_frame_free>;
using PacketPointer = LibAvPointer<AVPacket, &LibAv::av_packet_free>;
using ResamplerPointer = LibAvPointer<SwrContext, &LibAv::swr_free>;
using VorbisParserPointer = LibAvPointer<AVVorbisParseContext, &LibAv::av_vorbis_parse_free>;

// Takes ownership of `object` (which may be null), to be released through `av`.
template<typename Pointer> Pointer libAvOwn(const LibAv& av, typename Pointer::pointer object)
{
    return Pointer(object, {&av});
}
