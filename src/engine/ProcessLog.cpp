#include "ProcessLog.h"

#include <algorithm>
#include <utility>

namespace {

// A line longer than this is judged by its beginning; the tail still keeps what came after.
constexpr qsizetype kLineBytes = 4096;

// "[flac @ 0x55d1c2] " before the level tag names the part of FFmpeg that speaks.
QByteArray withoutContext(const QByteArray& line)
{
    if (!line.startsWith('['))
        return line;
    const qsizetype close = line.indexOf("] ");
    if (close < 0 || !line.left(close).contains(" @ "))
        return line;
    return line.mid(close + 2);
}

} // namespace

void ProcessLog::append(const char* data, qsizetype size)
{
    m_tail.append(data, size);
    // Trimmed in steps, so that a steady trickle does not move 64 KiB for every line.
    if (m_tail.size() > 2 * kTailBytes)
        m_tail.remove(0, m_tail.size() - kTailBytes);

    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        m_partial.append(data + start, std::min(i - start, kLineBytes));
        takeLine(std::exchange(m_partial, {}));
        start = i + 1;
    }
    if (start < size && m_partial.size() < kLineBytes)
        m_partial.append(data + start, std::min(size - start, kLineBytes - m_partial.size()));
}

void ProcessLog::finish()
{
    if (!m_partial.isEmpty())
        takeLine(std::exchange(m_partial, {}));
}

QByteArray ProcessLog::tail() const
{
    return m_tail.size() > kTailBytes ? m_tail.right(kTailBytes) : m_tail;
}

ProcessLog ProcessLog::parse(const QByteArray& log)
{
    ProcessLog result;
    result.append(log.constData(), log.size());
    result.finish();
    return result;
}

bool ProcessLog::errorMentions(QLatin1StringView text) const
{
    for (const QString& line : m_errors) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void ProcessLog::takeLine(QByteArray line)
{
    const QByteArray text = withoutContext(line);
    for (const char* tag : {"[error] ", "[fatal] ", "[panic] "}) {
        if (!text.startsWith(tag))
            continue;
        if (m_errorLines++ < kErrorLines)
            m_errors.append(QString::fromUtf8(text.mid(qsizetype(qstrlen(tag)))).trimmed());
        return;
    }
}
