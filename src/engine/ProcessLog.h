#pragma once

#include <QByteArray>
#include <QString>

// What a child FFmpeg writes to its standard error, bounded: the last 64 KiB, and the first line it logged
// at error level or worse. FFmpeg runs with "-loglevel level+...", so every line carries its level.
class ProcessLog final
{
public:
    static constexpr qsizetype kTailBytes = 64 * 1024;

    void append(const char* data, qsizetype size);
    // Takes an unfinished last line as a whole one; called when the stream has ended.
    void finish();

    QByteArray tail() const;
    bool hasErrors() const { return m_errorLines > 0; }
    // The first error line without FFmpeg's context and level tags; empty when there was none.
    QString firstError() const { return m_firstError; }

private:
    void takeLine(QByteArray line);

    QByteArray m_tail;
    QByteArray m_partial;
    QString m_firstError;
    int m_errorLines = 0;
};
