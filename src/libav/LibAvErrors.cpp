#include "LibAvErrors.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

namespace {

// FFmpeg's logging is one callback for the whole process; each thread's lines go to its own collector.
thread_local LibAvErrors* t_collector = nullptr;

} // namespace

LibAvErrors::LibAvErrors()
    : m_previous(t_collector)
{
    t_collector = this;
}

LibAvErrors::~LibAvErrors()
{
    t_collector = m_previous;
}

void LibAvErrors::clear()
{
    m_first.clear();
    m_count = 0;
    m_firstEnded = false;
}

void LibAvErrors::logCallback(void* /*context*/, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR || !t_collector)
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    t_collector->take(line);
}

void LibAvErrors::take(const char* line)
{
    ++m_count;
    // A message may come in pieces; the first is whole once a piece ends its line.
    if (m_firstEnded)
        return;
    const QString text = QString::fromUtf8(line);
    m_first += text;
    m_firstEnded = text.endsWith(QLatin1Char('\n'));
}
