#pragma once

#include "UniqueFd.h"

#include <QString>
#include <csignal>

// Holds back every opening of a file: while the lease is held, whoever opens the file, this process's other
// threads too, waits in the kernel, in open(), until it is released (or for the system's lease-break time,
// 45 s by default). So a test can keep FFmpeg's libraries in a call that nothing interrupts and know that
// they are in it. The file must be the test's own, on a local file system, and open nowhere else.
class LeasedFile final
{
public:
    // Takes the lease; isHeld() tells whether it could.
    explicit LeasedFile(const QString& path);
    // Releases the lease.
    ~LeasedFile();
    LeasedFile(const LeasedFile&) = delete;
    LeasedFile& operator=(const LeasedFile&) = delete;

    // Whether the lease is this process's still, not taken from it by the system after the lease-break time.
    bool isHeld() const;
    // Whether someone waits in open() for the lease.
    bool isWaitedFor() const;

    // Lets the opening that waits through, and takes the lease again as soon as the file is closed, within
    // `timeoutMs`; the event loop does not run meanwhile, so nothing it would start opens the file first.
    // False when the file stayed open.
    bool letOneOpeningThrough(int timeoutMs);
    void release();

private:
    enum class State
    {
        None,
        Held,
        WaitedFor,
    };
    // As the system lists it (/proc/locks).
    State state() const;
    bool take();

    QString m_path;
    UniqueFd m_fd;
    bool m_taken = false;
    struct sigaction m_previousSigio
    {};
};
