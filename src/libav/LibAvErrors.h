#pragma once

#include <QString>
#include <cstdarg>

// Collects what FFmpeg's libraries log at error level on the thread that creates it, for as long as it
// lives: a damaged packet, a page whose checksum fails, a frame that cannot be decoded. FFmpeg's own program
// prints these lines and goes on; a join takes them as the reason a file cannot be used. Messages of other
// threads, and every message while no collector lives, go nowhere. Collectors nest: the newest one collects.
class LibAvErrors final
{
public:
    LibAvErrors();
    ~LibAvErrors();
    LibAvErrors(const LibAvErrors&) = delete;
    LibAvErrors& operator=(const LibAvErrors&) = delete;

    bool any() const { return m_count > 0; }
    int count() const { return m_count; }
    // The first error message, without its line break; empty when there was none.
    QString first() const { return m_first.trimmed(); }
    void clear();

    // The callback LibAv gives the libraries.
    static void logCallback(void* context, int level, const char* format, va_list arguments);

private:
    void take(const char* line);

    LibAvErrors* m_previous;
    QString m_first;
    int m_count = 0;
    bool m_firstEnded = false;
};
