/*
 * Opens three FFmpeg libraries with dlopen on the first call of LibAv::get and fills a table of
 * function pointers from them. Lookups go on after a failure, but the first error text is the one
 * kept, and one missing library or symbol withholds the whole table. The outcome, good or bad,
 * stays in a static, so a failed load is not tried again.
 */
#include "LibAv.h"

#include <QByteArray>
#include <dlfcn.h>
#include <mutex>

namespace {

// The major version comes from the headers, so the library opened matches their struct layouts:
// "avcodec" with major 59 gives "libavcodec.so.59".
#define CHAINWAVE_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

struct Loaded
{
    LibAv functions;
    QString error;
    bool ok = false;
};

void* open(const char* soname, QString& error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at a later call; RTLD_LOCAL
    // keeps these symbols from resolving references in libraries loaded afterwards.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error.isEmpty())
        error = QString::fromLocal8Bit(::dlerror());
    return handle;
}

template<typename Function>
void resolve(void* library, const char* symbol, Function& into, bool& ok, QString& error)
{
    // A null handle must not reach dlsym: glibc reads it as RTLD_DEFAULT and would search the
    // whole process.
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
    void* util = open(CHAINWAVE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), error);
    void* codec = open(CHAINWAVE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), error);
    void* format = open(CHAINWAVE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), error);
    bool ok = util && codec && format;
    LibAv& f = result.functions;
    resolve(format, "avformat_alloc_context", f.avformat_alloc_context, ok, error);
    resolve(format, "avformat_open_input", f.avformat_open_input, ok, error);
    resolve(format, "avformat_find_stream_info", f.avformat_find_stream_info, ok, error);
    resolve(format, "avformat_close_input", f.avformat_close_input, ok, error);
    resolve(format, "av_find_best_stream", f.av_find_best_stream, ok, error);
    resolve(format, "av_guess_format", f.av_guess_format, ok, error);
    resolve(format, "avformat_query_codec", f.avformat_query_codec, ok, error);
    resolve(format, "avformat_alloc_output_context2", f.avformat_alloc_output_context2, ok, error);
    resolve(format, "avformat_new_stream", f.avformat_new_stream, ok, error);
    resolve(format, "avformat_init_output", f.avformat_init_output, ok, error);
    resolve(format, "avformat_free_context", f.avformat_free_context, ok, error);
    resolve(format, "avio_open_dyn_buf", f.avio_open_dyn_buf, ok, error);
    resolve(format, "avio_close_dyn_buf", f.avio_close_dyn_buf, ok, error);
    resolve(codec, "avcodec_get_name", f.avcodec_get_name, ok, error);
    resolve(codec, "avcodec_descriptor_get_by_name", f.avcodec_descriptor_get_by_name, ok, error);
    resolve(util, "av_get_sample_fmt_name", f.av_get_sample_fmt_name, ok, error);
    resolve(util, "av_strerror", f.av_strerror, ok, error);
    resolve(util, "av_log_set_level", f.av_log_set_level, ok, error);
    resolve(util, "av_free", f.av_free, ok, error);
    resolve(util, "av_channel_layout_default", f.av_channel_layout_default, ok, error);
    result.ok = ok;
    // Without ok this pointer may be null. The level applies to FFmpeg's logging in the whole
    // process.
    if (ok)
        f.av_log_set_level(AV_LOG_QUIET);
    return result;
}

} // namespace

const LibAv* LibAv::get(QString* error)
{
    static std::once_flag once;
    static Loaded loaded;
    // Concurrent first callers block here until load() has finished; afterwards the result is only
    // read, so it needs no lock.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.functions : nullptr;
}
