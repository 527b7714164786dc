/*
 * Turns FFmpeg's output and directly told positions into a percentage, an estimate of the time
 * left and a line of text. feed() and setDone() raise the same m_done, which only start() sets
 * back. While m_step holds a text, percent() and progressText() go by the step's item counts
 * instead, until endStep() clears it.
 */
#include "JoinProgress.h"

#include "TimeText.h"

#include <QCoreApplication>

namespace {
constexpr qsizetype kTailLimit = 256;
}

void JoinProgress::start(double totalSeconds)
{
    m_total = totalSeconds;
    m_done = 0;
    m_tail.clear();
    m_step.clear();
    m_waiting.clear();
    m_clock.start();
    m_sinceStep.start();
}

void JoinProgress::beginStep(const QString& text, int total)
{
    m_step = text;
    m_stepTotal = total;
    m_stepDone = 0;
}

void JoinProgress::endStep()
{
    m_step.clear();
    // Restarted so that the time the step took does not stretch the estimate in remainingMs().
    m_sinceStep.start();
}

double JoinProgress::lastReportedSeconds(const QByteArray& text)
{
    // FFmpeg writes "time=HH:MM:SS.cc" in its progress lines; "time=N/A" before it knows.
    const qsizetype at = text.lastIndexOf("time=");
    if (at < 0)
        return -1;
    const QByteArray value = text.mid(at + 5, 16);
    const QList<QByteArray> parts =
        value.left(value.indexOf(' ') < 0 ? value.size() : value.indexOf(' ')).split(':');
    if (parts.size() != 3)
        return -1;
    bool okH = false;
    bool okM = false;
    bool okS = false;
    // "00:01:02.50" gives 0 + 60 + 2.5 = 62.5; "N/A" has no colons and was turned away above.
    const double seconds =
        parts[0].toInt(&okH) * 3600.0 + parts[1].toInt(&okM) * 60.0 + parts[2].toDouble(&okS);
    return okH && okM && okS && seconds >= 0 ? seconds : -1;
}

void JoinProgress::feed(const QByteArray& chunk)
{
    const QByteArray text = m_tail + chunk;
    // Only whole reports count: they end with a carriage return or a line feed.
    const qsizetype end = qMax(text.lastIndexOf('\r'), text.lastIndexOf('\n'));
    const double seconds = end >= 0 ? lastReportedSeconds(text.left(end)) : -1;
    // The unfinished rest waits for the next chunk, so a report split in two is read whole.
    m_tail = end >= 0 ? text.mid(end + 1) : text;
    // Output without line ends would otherwise pile up; the newest bytes are kept.
    if (m_tail.size() > kTailLimit)
        m_tail = m_tail.right(kTailLimit);
    // The -1 of a chunk without a report fails this test too, as m_done starts at 0.
    if (seconds > m_done)
        m_done = seconds;
}

void JoinProgress::setDone(double seconds)
{
    if (seconds > m_done)
        m_done = seconds;
}

int JoinProgress::percent() const
{
    if (!m_step.isEmpty())
        return m_stepTotal > 0 ? 100 * m_stepDone / m_stepTotal : 0;
    if (!hasTotal())
        return -1;
    return int(qBound(0.0, 100.0 * m_done / m_total, 100.0));
}

qint64 JoinProgress::remainingMs() const
{
    if (!m_step.isEmpty() || !hasTotal() || m_done <= 0)
        return -1;
    // Above zero after the checks before it, so it can divide: 30 s spent at 0.25 leave 30 * 0.75
    // / 0.25 = 90 s.
    const double fraction = qMin(m_done / m_total, 1.0);
    return qint64(double(m_sinceStep.elapsed()) * (1.0 - fraction) / fraction);
}

QString JoinProgress::progressText() const
{
    const QString elapsed =
        QCoreApplication::translate("JoinProgress", "%1 elapsed").arg(TimeText::format(elapsedMs() / 1000.0));
    // A step goes before a wait, and both before the share.
    if (!m_step.isEmpty())
        return m_step.arg(m_stepDone).arg(m_stepTotal) + QStringLiteral(" \u00b7 ") + elapsed;
    if (!m_waiting.isEmpty())
        return m_waiting + QStringLiteral(" \u00b7 ") + elapsed;
    if (!hasTotal())
        return elapsed;
    QString text = QStringLiteral("%1% \u00b7 ").arg(percent()) + elapsed;
    if (remainingMs() >= 0)
        text += QStringLiteral(" \u00b7 ") + QCoreApplication::translate("JoinProgress", "%1 left")
                                                 .arg(TimeText::format(remainingMs() / 1000.0));
    return text;
}
