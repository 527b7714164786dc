#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a child FFmpeg writes, bounded: the last 64 KiB, the first lines it logged at error level or worse,
// and the first it logged at warning level or worse (what a report of a failure shows; never its banner).
// FFmpeg runs with "-loglevel level+...", so every line carries its level; a line ends with a line feed or,
// as FFmpeg's progress reports do, a carriage return. This is the one reader of FFmpeg's log: the engine
// reads its encoder's as it comes, the judgement of a finished run reads it whole (parse()).
class ProcessLog final
{
public:
    static constexpr qsizetype kTailBytes = 64 * 1024;
    // Error lines kept; FFmpeg repeats a failing write's error for every packet.
    static constexpr qsizetype kErrorLines = 32;
    // Warning and error lines kept for a report.
    static constexpr qsizetype kProblemLines = 64;

    // The log of a finished run, read whole.
    static ProcessLog parse(const QByteArray& log);

    void append(const char* data, qsizetype size);
    // Takes an unfinished last line as a whole one; called when the stream has ended.
    void finish();

    QByteArray tail() const;
    bool hasErrors() const { return m_errorLines > 0; }
    // The first error line without FFmpeg's context and level tags; empty when there was none.
    QString firstError() const { return m_errors.isEmpty() ? QString() : m_errors.constFirst(); }
    // The first kErrorLines error lines, likewise.
    const QStringList& errors() const { return m_errors; }
    // The warning and error lines as FFmpeg printed them, less their level tags, one per line, for a
    // report; a last line says how many more there were.
    QString problemText() const;
    // Whether an error line holds `text`.
    bool errorMentions(QLatin1StringView text) const;

private:
    void takeLine(QByteArray line);

    QByteArray m_tail;
    QByteArray m_partial;
    QStringList m_errors;
    int m_errorLines = 0;
    QStringList m_problems;
    int m_problemLines = 0;
};
