#pragma once

#include "FfmpegCommand.h"
#include "JoinRun.h"
#include "PlanCheck.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Prompts;
class Shell;

// What "Save As..." does: checks the plan first (PlanCheckRun, off the event loop) and shows every problem
// in one box whose buttons act ("Remove These Files", "Tick Re-encode", "Cancel"); only a plan that can run
// goes on to the file dialog, which opens where the user works with a name from the sources (SaveLocation).
// Then it has the sources joined (JoinRun, which checks them again: files change) and tells how that went: a
// refusal in a "WARNING" box, a failure in an "ERROR" box with FFmpeg's output, success with "Completed:
// NAME (7:54)" and a beep. The window follows busyChanged(), statusText() and progressChanged(); the job
// never blocks the event loop.
class JoinJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinJob)

public:
    JoinJob(Prompts& prompts, Shell& shell, QString programFolder, QString dataFolder,
            QObject* parent = nullptr);

    bool isRunning() const { return m_running; }
    // Only the check before the save dialog runs: nothing is written yet.
    bool isChecking() const { return m_check.isRunning(); }

    // Checks the plan for a join of `sources`, in this order, then asks for the output and joins. Returns at
    // once; finished() follows when the job is over (also when it stopped before FFmpeg ran, or its check
    // was cancelled), but not when the problems' box or the save dialog was left with "Cancel".
    void start(const QStringList& sources, const JoinOptions& options);

    // Stops a running check or join; what it wrote is removed, and the status reads "Cancelled".
    void cancel();

    // Where the save dialog opens while that folder is there (the last output's).
    void setLastOutputFolder(const QString& folder) { m_lastFolder = folder; }
    const QString& lastOutputFolder() const { return m_lastFolder; }

    // The texts of the problems' box.
    static QString removeCaption();
    static QString reencodeCaption();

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
    // "Remove These Files": the sources (by their places in what start() was given, with their paths) to
    // take off the list. The job is over; the window starts it again on what is left.
    void removeRequested(const QList<int>& places, const QStringList& paths);
    // "Tick Re-encode": the window ticks the box and starts again.
    void reencodeRequested();
    // A join succeeded into `output`.
    void joined(const QString& output);

private:
    void onChecked(const PlanReport& report);
    void askAboutProblems(const PlanReport& report);
    void startJoin(const QString& chosen);
    void onFinished(const JoinOutcome& outcome);
    void reportProgress();
    void setBusy(bool busy);

    Prompts& m_prompts;
    Shell& m_shell;
    QString m_dataFolder;
    JoinRun m_run;
    PlanCheckRun m_check;
    QStringList m_sources;
    JoinOptions m_options;
    QString m_lastFolder;
    bool m_running = false;
    QString m_saving;
    QString m_output;
    QTimer m_clock; // refreshes the elapsed time between FFmpeg's reports
};
