/*
 * Loads FFmpeg's libraries at run time and hands out their functions through one shared table. The
 * first call of LibAv::get() runs load(), which opens four libraries, looks up each function by
 * name and then sets the process-wide log callback and allocation limit. The result, good or bad,
 * is kept for the rest of the program. The other methods call through that table, so they need an
 * object that get() returned.
 */
#include "LibAv.h"

#include "FfmpegUrl.h"
#include "LibAvErrors.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace {

// The major version is the one of the headers compiled against, so the structures the program
// reads have the layout the loaded library uses. With a major of 59, "avutil" becomes
// "libavutil.so.59".
#define CHAINWAVE_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// What one attempt at loading gave. The function table may be used only when `ok` is true, since a
// failed attempt can leave null pointers in it.
struct Loaded
{
    LibAv functions;
    QString error;
    bool ok = false;
};

// Opens one library, or returns null and records why, unless an earlier reason is already there.
// RTLD_NOW makes a library with unresolvable symbols fail here and not at some later call;
// RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards. The handles are never
// closed, as the function pointers stay in use until the program ends.
void* open(const char* soname, QString& error)
{
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error.isEmpty())
        error = QString::fromLocal8Bit(::dlerror());
    return handle;
}

// Looks up one symbol and stores it with the type of the pointer it goes into. `ok` is only ever
// cleared here, so one failure among many lookups is not undone by a later success. A null library
// gives a null function, and the reason it could not be opened stays in `error` because only an
// empty one is filled.
template<typename Function>
void resolve(void* library, const char* symbol, Function& into, bool& ok, QString& error)
{
    into = library ? reinterpret_cast<Function>(::dlsym(library, symbol)) : nullptr;
    if (!into) {
        ok = false;
        if (error.isEmpty())
            error = QStringLiteral("FFmpeg's libraries lack %1").arg(QLatin1String(symbol));
    }
}

Loaded load()
{
    Loaded result;
    QString& error = result.error;
    // avutil goes first because the other three depend on it; if it is missing, the message names
    // it and not a library that merely needs it.
    void* util = open(CHAINWAVE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), error);
    void* codec = open(CHAINWAVE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), error);
    void* format = open(CHAINWAVE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), error);
    void* resample = open(CHAINWAVE_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), error);
    bool ok = util && codec && format && resample;
    LibAv& f = result.functions;
// One name serves as both the symbol to look up and the member to fill, so the two cannot drift
// apart. A new function needs a member of the same name in LibAv and a line below with its
// library.
#define CHAINWAVE_RESOLVE(library, name) resolve(library, #name, f.name, ok, error)
    CHAINWAVE_RESOLVE(format, avformat_alloc_context);
    CHAINWAVE_RESOLVE(format, avformat_open_input);
    CHAINWAVE_RESOLVE(format, avformat_find_stream_info);
    CHAINWAVE_RESOLVE(format, avformat_close_input);
    CHAINWAVE_RESOLVE(format, av_find_best_stream);
    CHAINWAVE_RESOLVE(format, av_read_frame);
    CHAINWAVE_RESOLVE(util, av_dict_get);
    CHAINWAVE_RESOLVE(format, av_guess_format);
    CHAINWAVE_RESOLVE(format, avformat_query_codec);
    CHAINWAVE_RESOLVE(format, avformat_alloc_output_context2);
    CHAINWAVE_RESOLVE(format, avformat_new_stream);
    CHAINWAVE_RESOLVE(format, avformat_init_output);
    CHAINWAVE_RESOLVE(format, avformat_free_context);
    CHAINWAVE_RESOLVE(format, avio_open_dyn_buf);
    CHAINWAVE_RESOLVE(format, avio_close_dyn_buf);
    CHAINWAVE_RESOLVE(format, avio_open);
    CHAINWAVE_RESOLVE(format, avio_closep);
    CHAINWAVE_RESOLVE(format, avformat_write_header);
    CHAINWAVE_RESOLVE(format, av_write_frame);
    CHAINWAVE_RESOLVE(format, av_write_trailer);
    CHAINWAVE_RESOLVE(codec, avcodec_parameters_copy);
    CHAINWAVE_RESOLVE(codec, avcodec_get_name);
    CHAINWAVE_RESOLVE(codec, avcodec_descriptor_get_by_name);
    CHAINWAVE_RESOLVE(codec, av_packet_alloc);
    CHAINWAVE_RESOLVE(codec, av_packet_free);
    CHAINWAVE_RESOLVE(codec, av_packet_unref);
    CHAINWAVE_RESOLVE(codec, av_packet_get_side_data);
    CHAINWAVE_RESOLVE(codec, av_vorbis_parse_init);
    CHAINWAVE_RESOLVE(codec, av_vorbis_parse_frame);
    CHAINWAVE_RESOLVE(codec, av_vorbis_parse_reset);
    CHAINWAVE_RESOLVE(codec, av_vorbis_parse_free);
    CHAINWAVE_RESOLVE(codec, avcodec_find_decoder);
    CHAINWAVE_RESOLVE(codec, avcodec_alloc_context3);
    CHAINWAVE_RESOLVE(codec, avcodec_parameters_to_context);
    CHAINWAVE_RESOLVE(codec, avcodec_open2);
    CHAINWAVE_RESOLVE(codec, avcodec_send_packet);
    CHAINWAVE_RESOLVE(codec, avcodec_receive_frame);
    CHAINWAVE_RESOLVE(codec, avcodec_free_context);
    CHAINWAVE_RESOLVE(util, av_frame_alloc);
    CHAINWAVE_RESOLVE(util, av_frame_unref);
    CHAINWAVE_RESOLVE(util, av_frame_free);
    CHAINWAVE_RESOLVE(resample, swr_alloc_set_opts2);
    CHAINWAVE_RESOLVE(resample, swr_set_matrix);
    CHAINWAVE_RESOLVE(resample, swr_init);
    CHAINWAVE_RESOLVE(resample, swr_convert);
    CHAINWAVE_RESOLVE(resample, swr_free);
    CHAINWAVE_RESOLVE(util, av_get_sample_fmt_name);
    CHAINWAVE_RESOLVE(util, av_strerror);
    CHAINWAVE_RESOLVE(util, av_free);
    CHAINWAVE_RESOLVE(util, av_strdup);
    CHAINWAVE_RESOLVE(util, av_rescale_q);
    CHAINWAVE_RESOLVE(util, av_channel_layout_default);
    CHAINWAVE_RESOLVE(util, av_channel_layout_from_string);
    CHAINWAVE_RESOLVE(util, av_channel_layout_copy);
    CHAINWAVE_RESOLVE(util, av_channel_layout_compare);
    CHAINWAVE_RESOLVE(util, av_channel_layout_uninit);
#undef CHAINWAVE_RESOLVE
    // Taken on their own: the rest of the program has no use for them.
    decltype(&::av_log_set_callback) setLogCallback = nullptr;
    resolve(util, "av_log_set_callback", setLogCallback, ok, error);
    decltype(&::av_max_alloc) setMaxAllocation = nullptr;
    resolve(util, "av_max_alloc", setMaxAllocation, ok, error);
    result.ok = ok;
    // Both settings are made only once everything was found, as either pointer may be null
    // otherwise. They take effect before get() hands the table to anyone.
    if (ok) {
        setLogCallback(&LibAvErrors::logCallback);
        setMaxAllocation(LibAv::kMaxAllocationBytes);
    }
    return result;
}

} // namespace

// Opens `path` into a context the caller has already allocated. On failure the context is freed
// and the caller's pointer set to null, by the early returns here and by avformat_open_input()
// itself, so the caller must not free it again. The whitelist keeps a file that refers to other
// addresses, such as a playlist, from making FFmpeg open them over the network.
int LibAv::openLocalFile(AVFormatContext*& context, const QString& path) const
{
    // Stops at folders, pipes and devices, where opening could block. A path that does not exist
    // goes on, so that FFmpeg's own error describes it.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        avformat_free_context(context);
        context = nullptr;
        return kNotRegularFile;
    }
    // The context frees the list with itself.
    context->protocol_whitelist = av_strdup("file");
    if (!context->protocol_whitelist) {
        avformat_free_context(context);
        context = nullptr;
        return AVERROR(ENOMEM);
    }
    return avformat_open_input(&context, FfmpegUrl::forFileEncoded(path).constData(), nullptr, nullptr);
}

QString LibAv::errorText(int code) const
{
    // This code is the program's own, so av_strerror() has no text for it.
    if (code == kNotRegularFile)
        return QCoreApplication::translate("LibAv", "it is not a regular file");
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Gives an index into all of the file's streams, not a count of audio ones: with a cover picture
// as stream 0 and sound as stream 1 the result is 1. Without audio it is -1.
int LibAv::firstAudioStream(const AVFormatContext& context)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (context.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return int(i);
    }
    return -1;
}

const LibAv* LibAv::get(QString* error)
{
    static std::once_flag once;
    static Loaded loaded;
    // Threads that arrive during the first call wait for it to finish. A failure is remembered
    // too: libraries installed later are not noticed until the program is started again.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && error)
        *error = loaded.error;
    // The table is static, so the pointer stays valid and callers neither free it nor need to ask
    // again.
    return loaded.ok ? &loaded.functions : nullptr;
}
