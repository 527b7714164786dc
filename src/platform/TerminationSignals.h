#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP as a Qt signal: while an object of this class lives, those signals no longer end
// the program at once; received() is emitted on the event loop instead, so that running work can be stopped
// and its files removed first. One object at a time.
class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The exit status of a program ended by `signal`, as a shell reports it: 128 + the signal's number.
    static int exitStatusFor(int signal) { return 128 + signal; }

signals:
    void received(int signal);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
