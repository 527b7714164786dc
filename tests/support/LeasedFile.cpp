#include "LeasedFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LeasedFile::LeasedFile(const QString& path)
    : m_path(path)
{
    // The kernel tells the holder of a lease that someone waits for it by SIGIO, which would end the test.
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGIO, &ignore, &m_previousSigio);
    take();
}

LeasedFile::~LeasedFile()
{
    release();
    sigaction(SIGIO, &m_previousSigio, nullptr);
}

bool LeasedFile::take()
{
    if (!m_fd)
        m_fd.reset(open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
    m_taken = m_fd && fcntl(m_fd.get(), F_SETLEASE, F_WRLCK) == 0;
    return m_taken;
}

LeasedFile::State LeasedFile::state() const
{
    struct stat info
    {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (!m_taken || fstat(m_fd.get(), &info) != 0 || !locks.open(QIODevice::ReadOnly))
        return State::None;
    // "1: LEASE  BREAKING  READ 1584 fe:00:10953239 0 EOF": kind, state, type, holder, device and inode.
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    const QByteArray self = QByteArray::number(getpid());
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "LEASE" || fields[4] != self || !fields[5].endsWith(inode))
            continue;
        if (fields[2] == "BREAKING")
            return State::WaitedFor;
        if (fields[2] == "ACTIVE" && fields[3] == "WRITE")
            return State::Held;
    }
    return State::None;
}

bool LeasedFile::isHeld() const
{
    return state() != State::None;
}

bool LeasedFile::isWaitedFor() const
{
    return state() == State::WaitedFor;
}

bool LeasedFile::letOneOpeningThrough(int timeoutMs)
{
    release();
    QElapsedTimer clock;
    clock.start();
    // A write lease is refused while anyone else has the file open: it is taken again once they closed it.
    while (!take()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

void LeasedFile::release()
{
    if (m_taken)
        fcntl(m_fd.get(), F_SETLEASE, F_UNLCK);
    m_taken = false;
}
