#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// FFmpeg's libraries, opened the first time a file is read rather than when the program starts: they bring
// well over a hundred libraries with them, whose loading would otherwise delay every start of the window.
// The headers this program is built with fix the layouts and the library versions that are opened.
// What the libraries log goes nowhere, except their errors on a thread that collects them (LibAvErrors).
struct LibAv
{
    // Reading files and their streams.
    decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::av_dict_get) av_dict_get = nullptr;

    // What output formats hold.
    decltype(&::av_guess_format) av_guess_format = nullptr;
    decltype(&::avformat_query_codec) avformat_query_codec = nullptr;
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2 = nullptr;
    decltype(&::avformat_new_stream) avformat_new_stream = nullptr;
    decltype(&::avformat_init_output) avformat_init_output = nullptr;
    decltype(&::avformat_free_context) avformat_free_context = nullptr;
    decltype(&::avio_open_dyn_buf) avio_open_dyn_buf = nullptr;
    decltype(&::avio_close_dyn_buf) avio_close_dyn_buf = nullptr;

    // Writing files.
    decltype(&::avio_open) avio_open = nullptr;
    decltype(&::avio_closep) avio_closep = nullptr;
    decltype(&::avformat_write_header) avformat_write_header = nullptr;
    decltype(&::av_write_frame) av_write_frame = nullptr;
    decltype(&::av_write_trailer) av_write_trailer = nullptr;
    decltype(&::avcodec_parameters_copy) avcodec_parameters_copy = nullptr;

    // Codecs and packets.
    decltype(&::avcodec_get_name) avcodec_get_name = nullptr;
    decltype(&::avcodec_descriptor_get_by_name) avcodec_descriptor_get_by_name = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::av_packet_get_side_data) av_packet_get_side_data = nullptr;
    decltype(&::av_vorbis_parse_init) av_vorbis_parse_init = nullptr;
    decltype(&::av_vorbis_parse_frame) av_vorbis_parse_frame = nullptr;
    decltype(&::av_vorbis_parse_reset) av_vorbis_parse_reset = nullptr;
    decltype(&::av_vorbis_parse_free) av_vorbis_parse_free = nullptr;

    // Decoding.
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_unref) av_frame_unref = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;

    // Converting samples.
    decltype(&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype(&::swr_set_matrix) swr_set_matrix = nullptr;
    decltype(&::swr_init) swr_init = nullptr;
    decltype(&::swr_convert) swr_convert = nullptr;
    decltype(&::swr_free) swr_free = nullptr;

    // Utilities.
    decltype(&::av_get_sample_fmt_name) av_get_sample_fmt_name = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_free) av_free = nullptr;
    decltype(&::av_strdup) av_strdup = nullptr;
    decltype(&::av_rescale_q) av_rescale_q = nullptr;
    decltype(&::av_channel_layout_default) av_channel_layout_default = nullptr;
    decltype(&::av_channel_layout_from_string) av_channel_layout_from_string = nullptr;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy = nullptr;
    decltype(&::av_channel_layout_compare) av_channel_layout_compare = nullptr;
    decltype(&::av_channel_layout_uninit) av_channel_layout_uninit = nullptr;

    // The largest single block the libraries may allocate. A hostile header can ask for gigabytes (a WAV
    // file's tag chunk declaring 2 GB, a picture of absurd size); capped, it is refused after costing at most
    // this much. The largest real need is an MP4 file's index: about 150 MB for a 40-hour audiobook.
    static constexpr size_t kMaxAllocationBytes = size_t(256) << 20;

    // avformat_open_input on a local file, for a context allocated by avformat_alloc_context (freed, and
    // `context` set to null, on failure). Only the file protocol is allowed, there and in whatever the file
    // names: a "media file" that is really a playlist cannot make the program fetch anything. Only a regular
    // file is opened (kNotRegularFile otherwise): a pipe or a device would be waited on for ever.
    int openLocalFile(AVFormatContext*& context, const QString& path) const;
    static constexpr int kNotRegularFile = FFERRTAG('N', 'R', 'E', 'G');

    // The words for one of FFmpeg's error codes ("Invalid data found when processing input").
    QString errorText(int code) const;
    // The index of the file's first audio stream (the one a join takes), or -1; av_find_best_stream may
    // prefer another.
    static int firstAudioStream(const AVFormatContext& context);

    // The loaded libraries, or nothing (with the reason in `error`) when they cannot be opened. Thread-safe;
    // the libraries are opened once and stay for the life of the process.
    static const LibAv* get(QString* error = nullptr);
};
