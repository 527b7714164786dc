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
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2 = nullptr;
    decltype(&::avformat_new_stream) avformat_new_stream = nullptr;
    decltype(&::avformat_init_output) avformat_init_output = nullptr;
    decltype(&::avformat_free_context) avformat_free_context = nullptr;
    decltype(&::avio_open_dyn_buf) avio_open_dyn_buf = nullptr;
    decltype(&::avio_close_dyn_buf) avio_close_dyn_buf = nullptr;
    decltype(&::avcodec_get_name) avcodec_get_name = nullptr;
    decltype(&::avcodec_descriptor_get_by_name) avcodec_descriptor_get_by_name = nullptr;
    decltype(&::av_get_sample_fmt_name) av_get_sample_fmt_name = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    decltype(&::av_free) av_free = nullptr;
    decltype(&::av_channel_layout_default) av_channel_layout_default = nullptr;

    // The loaded libraries, or nothing (with the reason in `error`) when they cannot be opened. Thread-safe;
    // the libraries are opened once and stay for the life of the process.
    static const LibAv* get(QString* error = nullptr);
};
