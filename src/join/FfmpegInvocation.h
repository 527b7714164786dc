#pragma once

#include "FfmpegCommand.h"
#include "FileSnapshot.h"
#include "ProcessRunner.h"

#include <QObject>
#include <optional>
#include <utility>

class Prompts;

// Joins one concat list into one output file with FFmpeg, judges the run and reports a failure with
// FFmpeg's own output. A run succeeds only when FFmpeg exits with status 0, the output exists with a size
// above zero, and FFmpeg did not report a source it could not open. A failed or stopped run removes the
// output it produced; a file that was there before and that FFmpeg never touched is left alone.
class FfmpegInvocation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FfmpegInvocation)

public:
    enum class Result
    {
        Ok,
        Error,
        Cancelled
    };
    Q_ENUM(Result)

    FfmpegInvocation(Prompts& prompts, QString programFolder, QObject* parent = nullptr);

    // The window that owns the "ERROR" box.

    bool isRunning() const { return m_running; }

    // Starts the join; finished() follows once FFmpeg has ended and, on failure, the user has closed the
    // "ERROR" box. The list file is deleted afterwards when `deleteListFile` is set.
    void joinList(const QString& listFile, const QString& outputFile, bool deleteListFile,
                  const JoinOptions& options);
    // The same for re-encoding sources of differing audio formats, each an input of its own (the list file is
    // only deleted, when asked for).
    void joinSeparateInputs(const QStringList& sources, const QString& listFile, const QString& outputFile,
                            bool deleteListFile, const JoinOptions& options);

    // Stops a running join: FFmpeg is ended, its partial output and (if asked for) the list file removed, and
    // finished(Cancelled) follows.
    void cancel();

    // While reports are held, the "ERROR" box of a failed run waits: releaseReports() shows it (and stops
    // holding), dropReports() forgets it (and stops holding). For runs whose outcome may still be overruled.
    void holdReports() { m_holdReports = true; }
    void releaseReports();
    void dropReports();

    const QByteArray& capturedOutput() const { return m_runner.capturedOutput(); }

    // The judgement of a finished run, apart from the process.
    static bool judge(bool normalExit, int exitCode, qint64 outputSize, const QByteArray& output);

signals:
    void outputRead(const QByteArray& chunk);
    void finished(FfmpegInvocation::Result result);

private:
    void onRunnerFinished(bool started, bool normalExit, int exitCode, const QString& error);
    void finish(Result result);
    void reportFailure(const QString& summary, const QString& output);
    void run(const QStringList& arguments, const QString& listFile, const QString& outputFile,
             bool deleteListFile);

    Prompts& m_prompts;
    QString m_programFolder;
    ProcessRunner m_runner;
    bool m_running = false;
    bool m_cancelling = false;
    QString m_listFile;
    QString m_outputFile;
    bool m_deleteListFile = false;
    FileSnapshot m_outputBefore;
    bool m_holdReports = false;
    std::optional<std::pair<QString, QString>> m_heldReport; // summary and FFmpeg's output
};
