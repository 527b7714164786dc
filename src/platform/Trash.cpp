/*
 * Moves a file into a trash folder on its own file system, because rename() cannot cross from one
 * to another. moveToTrash() examines the path, trashFor() picks and prepares the folder, and then
 * a name is claimed by creating its info file before the file itself is renamed into place. If a
 * step fails after that, the info file is removed again, so that no entry is left without its
 * file. Failures come back as false with a reason.
 */
#include "Trash.h"

#include "Translation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

CHAINWAVE_DECLARE_TR_FUNCTIONS(Trash)
namespace {

constexpr int kMaxNameAttempts = 1000;

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Reads errno, so it must be called before another system call can change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// With `follow` false a symbolic link is examined itself, not what it points to.
bool statPath(const QString& path, struct stat& st, bool follow = true)
{
    const QByteArray encoded = QFile::encodeName(path);
    return (follow ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st)) == 0;
}

// A trash folder with its "files" and "info" folders, created when missing (owner only).
bool prepare(const QString& trash)
{
    for (const QString& dir :
         QStringList{trash, trash + QLatin1String("/files"), trash + QLatin1String("/info")}) {
        const QByteArray encoded = QFile::encodeName(dir);
        // A folder that is already there is fine; the check below makes sure that it really is a
        // folder.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat st
        {};
        // lstat() does not follow links, so a symbolic link in place of a folder is refused.
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// The top folder of the file system that holds `folder`.
QString topDirectoryOf(const QString& folder, dev_t device)
{
    QString current = QDir::cleanPath(folder);
    // Climbs while the parent is on the same device: for /mnt/usb/a/b on a disk mounted at
    // /mnt/usb it stops there, as /mnt is on another device.
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat st
        {};
        if (!statPath(parent, st) || st.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

struct TrashPlace
{
    QString folder; // the trash folder
    QString topDir; // empty for the home trash; else the file system's top, which info paths are relative to
};

std::optional<TrashPlace> trashFor(const QString& parent, dev_t device)
{
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Trash");
    // The data folder must exist, or the device comparison below could not be made.
    QDir().mkpath(QFileInfo(home).path());
    struct stat homeStat
    {};
    // On the home file system only the home trash is considered: if it cannot be prepared, there
    // is no second choice.
    if (statPath(QFileInfo(home).path(), homeStat) && homeStat.st_dev == device)
        return prepare(home) ? std::optional<TrashPlace>({home, {}}) : std::nullopt;

    const QString top = topDirectoryOf(parent, device);
    const QString uid = QString::number(::getuid());
    // $topdir/.Trash/$uid, only when .Trash is a real, sticky folder, as the standard requires.
    const QString shared = top + QLatin1String("/.Trash");
    struct stat sharedStat
    {};
    if (statPath(shared, sharedStat, false) && S_ISDIR(sharedStat.st_mode) &&
        (sharedStat.st_mode & S_ISVTX) && prepare(shared + QLatin1Char('/') + uid))
        return TrashPlace{shared + QLatin1Char('/') + uid, top};
    // The per-user folder is the fallback when the shared one is absent, unsuitable or cannot be
    // prepared.
    const QString own = top + QLatin1String("/.Trash-") + uid;
    if (prepare(own))
        return TrashPlace{own, top};
    return std::nullopt;
}

} // namespace

bool moveToTrash(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // Cleaning drops a trailing slash, which would otherwise leave the file name empty and make
    // lstat() follow a link.
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QString parent = QFileInfo(absolute).path();
    struct stat fileStat
    {};
    // Not following links means that a link is trashed itself, even when its target is gone.
    if (!statPath(absolute, fileStat, false))
        return fail(error, systemError());
    struct stat parentStat
    {};
    if (!statPath(parent, parentStat))
        return fail(error, systemError());

    const std::optional<TrashPlace> place = trashFor(parent, fileStat.st_dev);
    if (!place)
        return fail(error,
                    tr("There is no trash on the file system of %1 that can be written.").arg(absolute));

    // With the top folder /mnt/usb, /mnt/usb/a/x is recorded as a/x; the home trash records the
    // absolute path.
    const QString recorded =
        place->topDir.isEmpty() ? absolute : QDir(place->topDir).relativeFilePath(absolute);
    // Percent-encoding keeps the path on one line and spares the slashes: "my mix.mp3" becomes
    // "my%20mix.mp3".
    const QByteArray trashInfo =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";

    const QString baseName = QFileInfo(absolute).fileName();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        // The names tried are mix.mp3, mix.mp3.2, mix.mp3.3 and so on up to mix.mp3.1000.
        const QString name = attempt == 1 ? baseName : QStringLiteral("%1.%2").arg(baseName).arg(attempt);
        const QByteArray infoFile =
            QFile::encodeName(place->folder + QLatin1String("/info/") + name + QLatin1String(".trashinfo"));
        // O_EXCL makes creating the file the claim on the name: if two programs try the same one,
        // only one succeeds and the other moves on.
        const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(error, systemError());
        }
        const bool written =
            ::write(fd, trashInfo.constData(), std::size_t(trashInfo.size())) == trashInfo.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            // Saved first, because unlink() may change errno.
            const QString reason = systemError();
            ::unlink(infoFile.constData());
            return fail(error, reason);
        }
        const QByteArray target = QFile::encodeName(place->folder + QLatin1String("/files/") + name);
        struct stat existing
        {};
        // Checked because rename() would silently replace an existing file.
        if (::lstat(target.constData(), &existing) == 0) {
            // A file without its info file: keep it, take the next name.
            ::unlink(infoFile.constData());
            continue;
        }
        if (::rename(QFile::encodeName(absolute).constData(), target.constData()) != 0) {
            const QString reason = systemError();
            ::unlink(infoFile.constData());
            return fail(error, reason);
        }
        return true;
    }
    return fail(error, tr("The trash holds too many files named %1.").arg(baseName));
}

} // namespace Trash
