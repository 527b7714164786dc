#pragma once

#include "FfmpegCommand.h"
#include "FfmpegInvocation.h"
#include "JoinProgress.h"
#include "ProbeBatch.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class Prompts;
class Shell;

// What "Save As..." does: asks for the output, checks the sources, reads their formats and durations, writes
// the list file temp.txt into the data folder and has FFmpeg join the sources into the output, reporting its
// progress. The window follows busyChanged(), statusText() and progressChanged(); the job never blocks the
// event loop.
class JoinJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinJob)

public:
    JoinJob(FfmpegInvocation& invocation, Prompts& prompts, Shell& shell, QString dataFolder,
            QObject* parent = nullptr);
    bool isRunning() const { return m_running; }
    QString listFile() const;

    // Starts a join of `sources`, in this order. Returns at once; finished() follows when the job is over
    // (also when it stopped before FFmpeg ran).
    void start(const QStringList& sources, const JoinOptions& options);

    // Stops a running join; its partial output and the list file are removed, and the status reads
    // "Cancelled".
    void cancel();

signals:
    void busyChanged(bool busy);
    void statusText(const QString& text);
    // 0 to 100 while the share done is known; -1 for a moving bar.
    void progressChanged(int percent);
    void finished(FfmpegInvocation::Result result);

private:
    // Why the sources cannot be joined into `output`, or nothing when they can.
    QString checkSources(const QStringList& sources, const QString& output) const;
    void onProbed(const QList<AudioFacts>& facts);
    void runFfmpeg(double totalSeconds, bool mixed);
    void stopBeforeFfmpeg(FfmpegInvocation::Result result, const QString& warning);
    void warn(const QString& text);
    void onInvocationFinished(FfmpegInvocation::Result result);
    void reportProgress();
    void setBusy(bool busy);

    FfmpegInvocation& m_invocation;
    Prompts& m_prompts;
    Shell& m_shell;
    QString m_dataFolder;
    bool m_running = false;

    // The job under way.
    QStringList m_sources;
    QString m_output;
    JoinOptions m_options;
    QString m_saving;
    ProbeBatch m_probe;
    JoinProgress m_progress;
    QTimer m_clock; // refreshes the elapsed time between FFmpeg's reports
};
