#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/samplefmt.h>
}

// FFmpeg's libraries, opened the first time a file is read rather than when the program starts: they bring
// well over a hundred libraries with them, whose loading would otherwise delay every start of the window.
// The headers this program is built with fix the layouts and the library versions that are opened.
struct LibAv
{
    decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype(&::av_guess_format) av_guess_format = nullptr;
    decltype(&::avformat_query_codec) avformat_query_codec = nullptr;
    decltype(&::avcodec_get_name) avcodec_get_name = nullptr;
    decltype(&::avcodec_descriptor_get_by_name) avcodec_descriptor_get_by_name = nullptr;
    decltype(&::av_get_sample_fmt_name) av_get_sample_fmt_name = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;

    // The loaded libraries, or nothing (with the reason in `error`) when they cannot be opened. Thread-safe;
    // the libraries are opened once and stay for the life of the process.
    static const LibAv* get(QString* error = nullptr);
};
