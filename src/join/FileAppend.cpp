/*
 * Appends one file's bytes, from a given offset on, to the end of another on a worker thread.
 * start() ends any earlier copy and launches append(), whose result is queued back through the
 * worker's link and emitted as finished(). The shared Worker carries the stop flag that append()
 * checks between steps. cancel() sets that flag, cuts the link and waits for the thread.
 */
#include "FileAppend.h"

#include "Translation.h"
#include "UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(FileAppend)

// A cancel waits for at most one step this long.
constexpr std::size_t kStepBytes = std::size_t(16) << 20;

struct Failure
{
    // Empty means success.
    QString error;
    bool diskFull = false;
};

Failure failureOf(int code)
{
    // An exhausted quota counts as a full disk.
    return {QString::fromLocal8Bit(strerror(code)), code == ENOSPC || code == EDQUOT};
}

// Writes all of `size` bytes at `data` to `fd` at `at`, which it moves on; 0, or the error's code.
int writeAll(int fd, const char* data, std::size_t size, loff_t* at)
{
    // A write may be partial: if 60 of 100 bytes go out, the next round writes the remaining 40
    // from 60 bytes further on.
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, *at);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero return sets no errno, so EIO stands in for it and the loop cannot spin forever.
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        size -= std::size_t(written);
        *at += written;
    }
    return 0;
}

Failure append(const QString& from, qint64 offset, const QString& to, const std::atomic<bool>& stop)
{
    const UniqueFd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen())
        return failureOf(errno);
    // Without O_CREAT or O_TRUNC, the target must already exist and keeps its content.
    const UniqueFd out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC));
    if (!out.isOpen())
        return failureOf(errno);
    // Positions are kept here rather than in the descriptors, so the fallback below continues
    // exactly where the kernel copy stopped.
    loff_t outAt = ::lseek(out.get(), 0, SEEK_END);
    if (outAt < 0)
        return failureOf(errno);
    loff_t at = offset;
    // In the kernel while it can; a file system that cannot (or a device) gets the bytes read and written.
    bool inKernel = true;
    std::vector<char> buffer;
    while (!stop.load()) {
        if (inKernel) {
            // The call advances both positions itself, which is why a partial copy needs only
            // another round.
            const ssize_t copied = ::copy_file_range(in.get(), &at, out.get(), &outAt, kStepBytes, 0);
            if (copied == 0)
                return {};
            if (copied > 0)
                continue;
            if (errno == EINTR)
                continue;
            // Only errors meaning that this kind of copy is unavailable lead to the fallback;
            // others, such as a full disk, end the append.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return failureOf(errno);
            inKernel = false;
            buffer.resize(kStepBytes);
        }
        const ssize_t got = ::pread(in.get(), buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failureOf(errno);
        if (got == 0)
            return {};
        if (const int code = writeAll(out.get(), buffer.data(), std::size_t(got), &outAt); code != 0)
            return failureOf(code);
        // pread() leaves `at` alone, so it moves only after the bytes are written.
        at += got;
    }
    return {tr("the copy was stopped")};
}

} // namespace

FileAppend::FileAppend(QObject* parent)
    : QObject(parent)
{}

FileAppend::~FileAppend()
{
    cancel();
}

void FileAppend::start(const QString& from, qint64 offset, const QString& to)
{
    // Also joins a thread that has already ended, since assigning to a joinable std::thread
    // terminates the program.
    cancel();
    m_worker = std::make_shared<Worker>(this);
    m_thread = std::thread([worker = m_worker, from, offset, to] {
        const Failure failure = append(from, offset, to, worker->stop);
        worker->link.queue([worker, failure](FileAppend* self) {
            // A result still queued from an earlier copy no longer matches m_worker and is
            // dropped.
            if (self->m_worker == worker)
                emit self->finished(failure.error, failure.diskFull);
        });
        worker->link.markEnded();
    });
}

void FileAppend::cancel()
{
    if (!m_worker)
        return;
    // The flag must be set before join(), or the wait would last for the whole copy.
    m_worker->stop = true;
    m_worker->link.cut();
    if (m_thread.joinable())
        m_thread.join();
    m_worker.reset();
}
