/*
 * Wraps one QProcess and turns its signals into outputRead() and finished(). start() returns at
 * once; output then arrives in pieces through readOutput(), which both stores and forwards it, and
 * the end is reported from one of two handlers, depending on whether the program ever started.
 * stop() asks politely and leaves the rest to the kill timer.
 */
#include "ProcessRunner.h"

#include "CommandText.h"
#include "JoinLog.h"

#include <csignal>
#include <sys/prctl.h>

ProcessRunner::ProcessRunner(QObject* parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Nothing is typed into the program: its standard input is empty from the start.
    m_process.setStandardInputFile(QProcess::nullDevice());
    // With the channels merged, what the program writes to standard error arrives through this
    // signal too.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProcessRunner::readOutput);
    connect(&m_process, &QProcess::started, this, [this] { m_started = true; });
    // A kill left over from stopping one run must never hit the next.
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
    // FFmpeg never outlives the program: the kernel ends it when the thread that started it ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        m_killTimer.stop();
        // Collects what is still buffered, so that capturedOutput() is complete before finished()
        // is emitted.
        readOutput();
        if (status == QProcess::NormalExit)
            qCDebug(lcJoin) << "FFmpeg ended with exit code" << exitCode;
        else
            qCDebug(lcJoin) << "FFmpeg crashed or was killed";
        emit finished(true, status == QProcess::NormalExit, exitCode, m_process.errorString());
    });
    // QProcess sends no finished() when the program fails to start, so that case is reported here.
    // Other errors, such as a crash, are left alone: the handler above reports them, and a second
    // finished() would follow otherwise.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit finished(false, false, -1, m_process.errorString());
    });
}

ProcessRunner::~ProcessRunner()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Waiting below would otherwise run the handlers and emit finished() from an object
        // already being destroyed.
        m_process.blockSignals(true);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Output captured by an earlier run is kept and added to; a caller that wants only the new run's
// output clears it first.
void ProcessRunner::start(const QString& program, const QStringList& arguments, const QString& workDir)
{
    m_started = false;
    m_killTimer.stop();
    m_process.setWorkingDirectory(workDir);
    qCDebug(lcJoin).noquote() << "running" << commandText(program, arguments);
    m_process.start(program, arguments, QIODevice::ReadOnly);
}

void ProcessRunner::stop(int graceMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Returns without waiting. A second call while the program still runs starts the grace period
    // afresh.
    m_process.terminate();
    m_killTimer.start(graceMs);
}

void ProcessRunner::readOutput()
{
    const QByteArray chunk = m_process.readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    m_captured += chunk;
    emit outputRead(chunk);
}
