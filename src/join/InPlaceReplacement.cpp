/*
 * Overwrites an existing file through its own descriptor, so its inode, names and access list
 * stay. replace() opens the output and checks its identity, copies its content to a file beside
 * it, and only then writes the joined content over it. The same copy routine serves all three
 * directions: output to aside, joined to output and, after a failed write, aside back to output.
 * Each early return before that write leaves the output's content untouched.
 */
#include "InPlaceReplacement.h"

#include "Translation.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace InPlaceReplacement {

CHAINWAVE_DECLARE_TR_FUNCTIONS(InPlaceReplacement)

namespace {

constexpr std::size_t kBlock = 1 << 20;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Copies all of `from` over `to`, both from their starts, cuts `to` to that length and has it on the disk.
// The error number when it cannot, else 0.
int copyContent(int from, int to)
{
    std::vector<char> buffer(kBlock);
    off_t at = 0;
    for (;;) {
        // Explicit offsets leave the descriptors' own positions alone, so one descriptor can be
        // read in one call and written from byte 0 in the next.
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        // A write may take less than asked: of 1000 bytes with 400 written, the next turn writes
        // 600 at offset at + 400.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, std::size_t(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            done += put;
        }
        at += got;
    }
    // Without the cut, a shorter new content would keep the old one's tail. A failed fsync counts
    // as a failed copy, so callers remove nothing on the strength of it.
    if (::ftruncate(to, at) != 0 || ::fsync(to) != 0)
        return errno;
    return 0;
}

} // namespace

// Asked with size 0, lgetxattr gives the attribute's length without reading it, so 0 or more means
// a list is there.
bool isNeeded(const QString& path, const struct stat& facts)
{
    if (facts.st_nlink > 1)
        return true;
    // The access list beyond the mode; a file system without them answers ENOTSUP or ENODATA.
    return ::lgetxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

Outcome replace(const OutputTarget& target, const QString& joined, const struct stat& expected)
{
    Outcome outcome;
    const QString output = native(target.path());
    const UniqueFd out(::open(QFile::encodeName(target.path()).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!out) {
        // Taken at once, since later calls may change errno.
        const QString why = systemError(errno);
        outcome.error = tr("%1. %2 was left as it was.").arg(why, output);
        return outcome;
    }
    struct stat opened
    {};
    // Compares the opened descriptor rather than the path, so what was checked is also what gets
    // written.
    if (::fstat(out.get(), &opened) != 0 || opened.st_dev != expected.st_dev ||
        opened.st_ino != expected.st_ino) {
        outcome.error = tr("%1 changed while the files were joined; it was left as it is.").arg(output);
        return outcome;
    }
    const UniqueFd in(::open(QFile::encodeName(joined).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        const QString why = systemError(errno);
        outcome.error = tr("%1. %2 was left as it was.").arg(why, output);
        return outcome;
    }

    // The earlier content, aside, before anything of it is written over.
    QString asidePath;
    QString why;
    const UniqueFd aside = target.createBeside(QStringLiteral("old"), 0600, &asidePath, &why);
    const int asideError = aside ? copyContent(out.get(), aside.get()) : 0;
    if (!aside || asideError != 0) {
        // An incomplete copy is of no use, and the output still holds everything.
        if (aside)
            ::unlink(QFile::encodeName(asidePath).constData());
        outcome.error = tr("its earlier content could not be put aside first (%1). %2 was left as it was.")
                            .arg(aside ? systemError(asideError) : why, output);
        return outcome;
    }

    const int writeError = copyContent(in.get(), out.get());
    if (writeError == 0) {
        ::unlink(QFile::encodeName(asidePath).constData());
        ::unlink(QFile::encodeName(joined).constData());
        outcome.replaced = true;
        return outcome;
    }
    const int restoreError = copyContent(aside.get(), out.get());
    if (restoreError == 0) {
        ::unlink(QFile::encodeName(asidePath).constData());
        outcome.error = tr("%1. %2 is as it was.").arg(systemError(writeError), output);
        return outcome;
    }
    // Both files stay on disk here: together they hold the earlier and the new content, which the
    // output no longer does.
    outcome.joinedKept = true;
    outcome.error = tr("%1, and its earlier content could not be put back (%2). %3 is incomplete now: its "
                       "earlier content is kept in %4, and the joined file in %5.")
                        .arg(systemError(writeError), systemError(restoreError), output, native(asidePath),
                             native(joined));
    return outcome;
}

} // namespace InPlaceReplacement
