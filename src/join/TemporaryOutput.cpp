#include "TemporaryOutput.h"

#include "InPlaceReplacement.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(TemporaryOutput)

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The joined file gets the earlier one's mode, and its owner and group where the program may give them.
void takeOwnerAndMode(int fd, const struct stat& earlier)
{
    // Only root may give a file away; a member of the file's group may still give it that group. Where
    // neither is allowed, the joined file stays the user's own.
    const bool given =
        ::fchown(fd, earlier.st_uid, earlier.st_gid) == 0 || ::fchown(fd, uid_t(-1), earlier.st_gid) == 0;
    Q_UNUSED(given)
    // After the owner, whose change clears the set-user-ID and set-group-ID bits.
    ::fchmod(fd, earlier.st_mode & 07777);
}

} // namespace

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

bool TemporaryOutput::create(const OutputTarget& target, QString* error)
{
    discard();
    // Kept to the user while it is written when it replaces a file, which may be private: the earlier file's
    // mode is given at the end.
    struct stat earlier
    {};
    const bool replaces = ::stat(QFile::encodeName(target.path()).constData(), &earlier) == 0;
    QString path;
    const UniqueFd fd = target.createBeside(QStringLiteral("part"), replaces ? 0600 : 0666, &path, error);
    if (!fd)
        return false;
    m_target = target;
    m_path = path;
    return true;
}

bool TemporaryOutput::commit(QString* error)
{
    if (m_path.isEmpty())
        return false;
    const QString& output = m_target.path();
    const QByteArray outputName = QFile::encodeName(output);
    // Looked at again: the output may have changed while the files were joined.
    struct stat earlier
    {};
    const bool replaces = ::lstat(outputName.constData(), &earlier) == 0;
    if (replaces && !S_ISREG(earlier.st_mode)) {
        if (error)
            *error =
                tr("%1 is no longer a file; it was left as it is.").arg(QDir::toNativeSeparators(output));
        discard();
        return false;
    }
    // What the join wrote is on the disk before it takes the output's place.
    const UniqueFd joined(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!joined || ::fsync(joined.get()) != 0) {
        if (error)
            *error = systemError();
        discard();
        return false;
    }
    if (replaces && InPlaceReplacement::isNeeded(output, earlier)) {
        const InPlaceReplacement::Outcome outcome = InPlaceReplacement::replace(m_target, m_path, earlier);
        if (!outcome.replaced && error)
            *error = outcome.error;
        // Either it is the output's content now, or it is kept for the user, or it is of no use.
        if (outcome.replaced || outcome.joinedKept)
            m_path.clear();
        discard();
        return outcome.replaced;
    }
    if (replaces)
        takeOwnerAndMode(joined.get(), earlier);
    if (::rename(QFile::encodeName(m_path).constData(), outputName.constData()) == 0) {
        m_path.clear();
        return true;
    }
    if (error)
        *error = systemError();
    discard();
    return false;
}

void TemporaryOutput::discard()
{
    if (m_path.isEmpty())
        return;
    ::unlink(QFile::encodeName(std::exchange(m_path, QString())).constData());
}
