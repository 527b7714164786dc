/*
 * Runs one FFmpeg process at a time and turns its ending into a single Result. Both join calls go
 * through run(), which stores the run's paths and a snapshot of the output before starting the
 * process. onRunnerFinished() then picks the outcome, and finish() cleans up and emits finished().
 * A missing FFmpeg skips the process but ends through the same finish(). Failure texts pass
 * through reportFailure(), which shows them or keeps them while reports are held.
 */
#include "FfmpegInvocation.h"

#include "FileSystem.h"
#include "Prompts.h"

#include <QFile>
#include <QTimer>

namespace {

// What FFmpeg's concat demuxer prints when a listed source cannot be opened; it still exits with 0.
const QByteArray kUnopenedSource = QByteArrayLiteral("Impossible to open '");

} // namespace

FfmpegInvocation::FfmpegInvocation(Prompts& prompts, QString programFolder, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_programFolder(std::move(programFolder))
{
    connect(&m_runner, &ProcessRunner::outputRead, this, &FfmpegInvocation::outputRead);
    connect(&m_runner, &ProcessRunner::finished, this, &FfmpegInvocation::onRunnerFinished);
}

bool FfmpegInvocation::judge(bool normalExit, int exitCode, qint64 outputSize, const QByteArray& output)
{
    // Exit code 0 and a 5000-byte output still fail when the text names an unopened source, as the
    // file would lack that source's audio.
    return normalExit && exitCode == 0 && outputSize > 0 && !output.contains(kUnopenedSource);
}

void FfmpegInvocation::joinList(const QString& listFile, const QString& outputFile, bool deleteListFile,
                                const JoinOptions& options)
{
    run(FfmpegCommand::arguments(listFile, outputFile, options), listFile, outputFile, deleteListFile);
}

void FfmpegInvocation::joinSeparateInputs(const QStringList& sources, const QString& listFile,
                                          const QString& outputFile, bool deleteListFile,
                                          const JoinOptions& options)
{
    // The list file plays no part in these arguments; it is handed on so that finish() can delete
    // it.
    run(FfmpegCommand::mixedArguments(sources, outputFile, options), listFile, outputFile, deleteListFile);
}

void FfmpegInvocation::run(const QStringList& arguments, const QString& listFile, const QString& outputFile,
                           bool deleteListFile)
{
    // The members below describe a single run, and a second start would overwrite them. The
    // assertion is absent from release builds, so callers must check isRunning() themselves.
    Q_ASSERT(!m_running);
    m_running = true;
    m_cancelling = false;
    m_listFile = listFile;
    m_outputFile = outputFile;
    m_deleteListFile = deleteListFile;
    // judge() searches the whole captured text, so a message left from an earlier run would fail
    // this one.
    m_runner.clearCapturedOutput();
    // This must precede the start: later removals compare against it to spare a file that FFmpeg
    // never touched.
    m_outputBefore = FileSnapshot::take(outputFile);

    const QString ffmpeg = FfmpegCommand::locateFfmpeg(m_programFolder);
    if (ffmpeg.isEmpty()) {
        // Reported from the event loop, like every other outcome, so callers see one kind of ending.
        QTimer::singleShot(0, this, [this] {
            reportFailure(tr("FFmpeg was not found, so the files cannot be joined.\n\nInstall FFmpeg (on "
                             "Debian and Ubuntu: sudo apt install ffmpeg), or put the ffmpeg program in the "
                             "folder of chainwave-studio (%1).")
                              .arg(m_programFolder),
                          QString());
            finish(Result::Error);
        });
        // m_running stays true until the timer's call reaches finish().
        return;
    }
    m_runner.start(ffmpeg, arguments, m_programFolder);
}

void FfmpegInvocation::cancel()
{
    if (!m_running || m_cancelling)
        return;
    // This only marks the run; onRunnerFinished() reads the mark and reports Cancelled.
    m_cancelling = true;
    if (m_runner.isRunning())
        m_runner.stop();
}

void FfmpegInvocation::onRunnerFinished(bool started, bool normalExit, int exitCode, const QString& error)
{
    if (!m_running)
        return;
    // Tested before the judgement, so a run that completes just as it is cancelled still ends as
    // Cancelled and loses its output.
    if (m_cancelling) {
        finish(Result::Cancelled);
        return;
    }
    const qint64 size = FileSystem::fileSizeOf(m_outputFile);
    if (started && judge(normalExit, exitCode, size, m_runner.capturedOutput())) {
        finish(Result::Ok);
        return;
    }
    // The branches run from the earliest failure to the latest. The last is reached only with a
    // normal exit, code 0 and a non-empty output, which leaves the unopened source as the one
    // reason judge() can have refused.
    QString summary;
    if (!started)
        summary = tr("FFmpeg could not be started: %1").arg(error);
    else if (!normalExit)
        summary = tr("FFmpeg stopped unexpectedly. Its output follows.");
    else if (size <= 0 || exitCode != 0)
        summary = tr("FFmpeg could not join the files. Its output follows.");
    else
        summary = tr("FFmpeg could not open one of the files to join, so the output would be incomplete. "
                     "Its output follows.");
    // The output is removed before the box is shown, so nothing broken is left while the user reads it.
    if (m_outputBefore.changedSince())
        QFile::remove(m_outputFile);
    reportFailure(summary, decodeOutput(m_runner.capturedOutput()));
    finish(Result::Error);
}

void FfmpegInvocation::reportFailure(const QString& summary, const QString& output)
{
    // Only one report is kept; a later one replaces it.
    if (m_holdReports)
        m_heldReport.emplace(summary, output);
    else
        m_prompts.details(tr("ERROR"), summary, output);
}

void FfmpegInvocation::releaseReports()
{
    // Holding must end first, or reportFailure() would store the report again. The exchange
    // empties the member before the box is shown, so the same report cannot appear twice.
    m_holdReports = false;
    if (const auto held = std::exchange(m_heldReport, std::nullopt))
        reportFailure(held->first, held->second);
}

void FfmpegInvocation::dropReports()
{
    m_holdReports = false;
    m_heldReport.reset();
}

void FfmpegInvocation::finish(Result result)
{
    // For a cancelled run this is the only removal; a failed one has already had its output
    // removed before the box.
    if (result != Result::Ok && m_outputBefore.changedSince())
        QFile::remove(m_outputFile);
    if (m_deleteListFile)
        QFile::remove(m_listFile);
    // Cleared before the signal, so a slot connected to finished() can start the next run at once.
    m_running = false;
    emit finished(result);
}
