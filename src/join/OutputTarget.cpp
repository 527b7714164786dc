/*
 * Turns an output name into the file a join will write, or into a sentence refusing it, and
 * creates temporary files beside that file. inspect() first settles what the name stands for and
 * follows a link to its real path, then measures the limits of the folder this leads to.
 * createBeside() builds on the path and limits kept by inspect(), so a temporary file lands in the
 * folder of the real file and not in that of the link.
 */
#include "OutputTarget.h"

#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(OutputTarget)

constexpr int kAttempts = 100;
// createBeside() sets these bytes aside when it works out how much of the file's name fits.
constexpr int kRandomLength = 8;

// strerror() answers in the locale's encoding, hence the conversion from local 8-bit text.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What a file of this kind is, in the words of a sentence "... is X, not a file".
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("a device");
    if (S_ISFIFO(mode))
        return tr("a pipe");
    if (S_ISSOCK(mode))
        return tr("a socket");
    return tr("something other than a file");
}

// What a link says, as it says it ("pipe:[1234]" for a pipe's descriptor under /proc).
QString linkText(const QByteArray& link)
{
    QByteArray text(4096, '\0');
    // readlink() adds no terminating null and returns the length, so the buffer is cut to it. A
    // failure (-1) gives an empty string, and a text beyond 4096 bytes is cut short.
    const ssize_t length = ::readlink(link.constData(), text.data(), std::size_t(text.size()));
    return length > 0 ? QFile::decodeName(text.left(length)) : QString();
}

QString randomPart()
{
    // sizeof counts the terminating null, so one is taken off: bounded(62) gives 0 to 61, the
    // indexes of the 26 + 26 + 10 letters and digits.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < kRandomLength; ++i)
        part += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return part;
}

// The first `bytes` bytes of a UTF-8 name, never cutting a character in two.
QByteArray cutName(const QByteArray& name, qsizetype bytes)
{
    // Besides saving work, this keeps the index in the loop below inside the name.
    if (bytes >= name.size())
        return name;
    // The caller's room is negative when the folder and suffix use up the limit; the name is then
    // cut to nothing.
    bytes = std::max<qsizetype>(bytes, 0);
    // A byte of the form 10xxxxxx continues a character, so a cut just before one would split it.
    // "aé" is 61 C3 A9: cut at 2, the next byte is A9, so the cut moves to 1, where C3 begins a
    // character, and "a" is left.
    while (bytes > 0 && (uchar(name.at(bytes)) & 0xC0) == 0x80)
        --bytes;
    return name.left(bytes);
}

// pathconf() returns -1 both for an error, such as a folder that does not exist, and for no fixed
// limit; the fallback serves both.
long folderLimit(const QByteArray& folder, int name, long fallback)
{
    const long limit = ::pathconf(folder.constData(), name);
    return limit > 0 ? limit : fallback;
}

} // namespace

// Returns at the first reason to refuse. The checks on the kind of file come before those on
// length, because a link changes which name and folder the lengths are measured for.
OutputTarget OutputTarget::inspect(const QString& output)
{
    OutputTarget target;
    target.m_path = output;
    const QByteArray name = QFile::encodeName(output);
    struct stat link
    {};
    // lstat() looks at the link itself, where stat() would report the file behind it. When it
    // fails, as for a name that does not exist yet, the length checks still follow.
    if (::lstat(name.constData(), &link) == 0) {
        if (S_ISLNK(link.st_mode)) {
            const QString pointsAt = linkText(name);
            struct stat pointed
            {};
            if (::stat(name.constData(), &pointed) != 0) {
                // Kept at once, since the calls that build the message may change errno.
                const int why = errno;
                target.m_refusal =
                    why == ENOENT
                        ? tr("%1 is a link to %2, which does not exist. Choose a file to save the joined audio "
                             "in.")
                              .arg(native(output), native(pointsAt))
                        : tr("%1 is a link to %2, which cannot be reached: %3. Choose a file to save the joined "
                             "audio in.")
                              .arg(native(output), native(pointsAt), systemError(why));
                return target;
            }
            if (!S_ISREG(pointed.st_mode)) {
                target.m_refusal =
                    tr("%1 is a link to %2, which is %3, not a file. Choose a file to save the joined audio "
                       "in.")
                        .arg(native(output), native(pointsAt), kindOf(pointed.st_mode));
                return target;
            }
            // The file itself is replaced, in its own folder; the link stays as it was.
            const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.constData(), nullptr),
                                                                   &std::free);
            // realpath() resolves a whole chain of links and allocates its result, which is why
            // free() owns it. From here on the length checks concern this path.
            if (real)
                target.m_path = QFile::decodeName(real.get());
        } else if (!S_ISREG(link.st_mode)) {
            target.m_refusal = tr("%1 is %2, not a file. Choose a file to save the joined audio in.")
                                   .arg(native(output), kindOf(link.st_mode));
            return target;
        }
    }

    // The system would only say "File name too long" once every source had been read and joined.
    const QFileInfo info(target.m_path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    target.m_nameMax = folderLimit(folder, _PC_NAME_MAX, target.m_nameMax);
    target.m_pathMax = folderLimit(folder, _PC_PATH_MAX, target.m_pathMax);
    // The limits count bytes, not characters: 200 letters "é" take 400 bytes in UTF-8, too many
    // for a limit of 255.
    const qsizetype nameBytes = QFile::encodeName(info.fileName()).size();
    if (nameBytes > target.m_nameMax) {
        target.m_refusal =
            tr("The name %1 is too long: it takes %2 bytes, and the folder %3 takes names of at "
               "most %4. Choose a shorter name.")
                .arg(info.fileName(), QString::number(nameBytes), native(info.absolutePath()),
                     QString::number(target.m_nameMax));
    } else if (QFile::encodeName(target.m_path).size() >= target.m_pathMax) {
        // The system's path limit includes the terminating null, hence the >= above and the 1
        // taken off here: a limit of 4096 allows 4095 bytes.
        target.m_refusal = tr("The path %1 is too long: the system takes paths of at most %2 bytes. Choose a "
                              "shorter name or a folder nearer the top.")
                               .arg(native(target.m_path), QString::number(target.m_pathMax - 1));
    }
    return target;
}

// Tries random names until one is free. `created` and `error` may be null, and `created` is
// written on success alone.
UniqueFd OutputTarget::createBeside(const QString& suffix, int mode, QString* created, QString* error) const
{
    const QFileInfo info(m_path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray suffixBytes = QFile::encodeName(suffix);
    // ".NAME.RANDOM.SUFFIX", within the folder's limit on a name and the system's on a path.
    const qsizetype around = 3 + kRandomLength + suffixBytes.size();
    // The path's share loses one byte for the terminating null and one for the slash. With a
    // 3-byte suffix, `around` is 3 dots + 8 + 3 = 14, so a name limit of 255 leaves 241 bytes for
    // the stem, unless a deep folder leaves less.
    const qsizetype room = std::min<qsizetype>(m_nameMax, m_pathMax - 1 - folder.size() - 1) - around;
    const QByteArray stem = cutName(QFile::encodeName(info.fileName()), room);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QByteArray path =
            folder + "/." + stem + '.' + QFile::encodeName(randomPart()) + '.' + suffixBytes;
        // O_EXCL makes the check for an existing name and the creation one step, so two joins
        // cannot get the same file. O_CLOEXEC closes the descriptor in programs started later.
        UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd) {
            if (created)
                *created = QFile::decodeName(path);
            return fd;
        }
        // A taken name is worth another try; another error, such as a folder without write
        // permission, is reported at once.
        if (errno != EEXIST) {
            if (error)
                *error = systemError(errno);
            return {};
        }
    }
    if (error)
        *error = tr("no free name for a temporary file");
    return {};
}
