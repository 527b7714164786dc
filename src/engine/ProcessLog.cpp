#include "ProcessLog.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// A line longer than this is judged by its beginning; the tail still keeps what came after.
constexpr qsizetype kLineBytes = 4096;

// "[flac @ 0x55d1c2] " before the level tag names the part of FFmpeg that speaks; empty when there is none.
QByteArray contextOf(const QByteArray& line)
{
    if (!line.startsWith('['))
        return {};
    const qsizetype close = line.indexOf("] ");
    if (close < 0 || !line.left(close).contains(" @ "))
        return {};
    return line.left(close + 2);
}

// FFmpeg prints file names as their bytes: UTF-8 as a rule, anything in an older file system.
QString lineText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes).trimmed() : text.trimmed();
}

constexpr std::array<const char*, 3> kErrorTags{"[error] ", "[fatal] ", "[panic] "};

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

QString ProcessLog::problemText() const
{
    QString text = m_problems.join(QLatin1Char('\n'));
    if (m_problemLines > m_problems.size()) {
        text += QLatin1Char('\n') + QCoreApplication::translate("ProcessLog", "(%n more lines)", nullptr,
                                                                int(m_problemLines - m_problems.size()));
    }
    return text;
}

void ProcessLog::takeLine(QByteArray line)
{
    const QByteArray context = contextOf(line);
    const QByteArray text = line.mid(context.size());
    const auto takeProblem = [&](const char* tag) {
        if (m_problemLines++ < kProblemLines)
            m_problems.append(lineText(context + text.mid(qsizetype(qstrlen(tag)))));
    };
    for (const char* tag : kErrorTags) {
        if (!text.startsWith(tag))
            continue;
        if (m_errorLines++ < kErrorLines)
            m_errors.append(lineText(text.mid(qsizetype(qstrlen(tag)))));
        takeProblem(tag);
        return;
    }
    if (text.startsWith("[warning] "))
        takeProblem("[warning] ");
}
