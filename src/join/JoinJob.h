#pragma once

#include "FfmpegCommand.h"
#include "JoinRun.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Prompts;
class Shell;

// What "Save As..." does: asks for the output, has the sources joined into it (JoinRun) and tells how that
// went: a refusal in a "WARNING" box, a failure in an "ERROR" box with FFmpeg's output, success with
// "Completed" and a beep. The window follows busyChanged(), statusText() and progressChanged(); the job never
// blocks the event loop.
class JoinJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinJob)

public:
    JoinJob(Prompts& prompts, Shell& shell, QString programFolder, QString dataFolder,
            QObject* parent = nullptr);

    bool isRunning() const { return m_running; }

    // Starts a join of `sources`, in this order. Returns at once; finished() follows when the job is over
    // (also when it stopped before FFmpeg ran), but not when the save dialog was cancelled.
    void start(const QStringList& sources, const JoinOptions& options);

    // Stops a running join; what it wrote is removed, and the status reads "Cancelled".
    void cancel();

signals:
    void busyChanged(bool busy);
    void statusText(const QString& text);
    // 0 to 100 while the share done is known; -1 for a moving bar.
    void progressChanged(int percent);
    void finished(JoinOutcome::Kind result);
    // A levelled join measured its sources: their integrated loudness in LUFS by path (-infinity for none).
    void loudnessMeasured(const QHash<QString, double>& loudness);
    // As the join ends, before any box about it is shown: what a notification would say, for a user who is
    // not looking at the window. Not for a cancelled join.
    void ended(const QString& summary, const QString& body);

private:
    void onFinished(const JoinOutcome& outcome);
    void reportProgress();
    void setBusy(bool busy);

    Prompts& m_prompts;
    Shell& m_shell;
    QString m_dataFolder;
    JoinRun m_run;
    bool m_running = false;
    QString m_saving;
    QString m_output;
    QTimer m_clock; // refreshes the elapsed time between FFmpeg's reports
};
