#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// How far a join is, from the "time=" reports FFmpeg writes while it works, against the total duration of the
// sources. Without a known total only the elapsed time is known. A step before the join proper (measuring
// the sources' loudness) counts its own items and says so; so does the join proper while it waits for other
// work, keeping its share.
class JoinProgress final
{
public:
    // `totalSeconds` at or below zero: unknown.
    void start(double totalSeconds);
    // The total once it is known, without restarting the clock.
    void setTotal(double totalSeconds) { m_total = totalSeconds; }
    // Takes FFmpeg's output as it arrives; reports may be split across chunks.
    void feed(const QByteArray& chunk);
    // How far the join is, told directly (never going back).
    void setDone(double seconds);

    // A step before the join proper, counted in items: "Measuring loudness: 3 of 12". `text` holds %1 (the
    // items done) and %2 (all of them).
    void beginStep(const QString& text, int total);
    void setStepDone(int done) { m_stepDone = done; }
    // Back to the join proper; the time left is estimated from here on.
    void endStep();

    // While the join proper waits for other work, `text` says what ("Measuring loudness: 3 of 12") in place
    // of its share and the time left; percent() keeps the share. Empty: it goes on.
    void setWaiting(const QString& text) { m_waiting = text; }
    const QString& waiting() const { return m_waiting; }

    bool hasTotal() const { return m_total > 0; }
    // 0 to 100, never going back within a step or the join proper; -1 without a total.
    int percent() const;
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    // The estimated time left, or -1 while it cannot be told.
    qint64 remainingMs() const;

    // "42% · 0:31 elapsed · 0:43 left", or "0:31 elapsed" without a total.
    QString progressText() const;
    // "Saving mix.mp3... " and the progress text.
    QString statusText(const QString& saving) const { return saving + QLatin1Char(' ') + progressText(); }

    // The seconds of the last "time=" report in `text`, or -1 when there is none.
    static double lastReportedSeconds(const QByteArray& text);

private:
    double m_total = 0;
    double m_done = 0;
    QByteArray m_tail; // an unfinished report line
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceStep; // what the estimate of the time left goes by
    QString m_step;            // empty outside a step
    QString m_waiting;         // what the join proper waits for; empty when it does not
    int m_stepTotal = 0;
    int m_stepDone = 0;
};
