#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// Runs one program, never through a shell, with standard output and error merged and captured. The run is
// asynchronous: the caller's event loop keeps going while it lasts.
class ProcessRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProcessRunner)

public:
    explicit ProcessRunner(QObject* parent = nullptr);
    ~ProcessRunner() override;

    // Starts `program` with `arguments` in `workDir`. Output is appended to capturedOutput(); finished()
    // follows, also when the program cannot be started.
    void start(const QString& program, const QStringList& arguments, const QString& workDir);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    const QByteArray& capturedOutput() const { return m_captured; }
    void clearCapturedOutput() { m_captured.clear(); }

    // Asks the program to end, and ends it outright if it has not within `graceMs`: a stop is over within a
    // second whatever the program does.
    void stop(int graceMs = 500);

signals:
    void outputRead(const QByteArray& chunk);
    // started: whether the program ran at all; exitCode counts only for a normal exit.
    void finished(bool started, bool normalExit, int exitCode, const QString& error);

private:
    void readOutput();

    QProcess m_process;
    QTimer m_killTimer; // ends the program outright when asking it to end was not enough
    QByteArray m_captured;
    bool m_started = false;
};
