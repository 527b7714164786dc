#include "TemporaryOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kAttempts = 100;

QString randomPart()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < 8; ++i)
        part += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return part;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

bool TemporaryOutput::create(const QString& output, QString* error)
{
    discard();
    const QFileInfo target(output);
    struct stat existing
    {};
    const bool replaces = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString path = target.absolutePath() + QLatin1String("/.") + target.fileName() +
                             QLatin1Char('.') + randomPart() + QLatin1String(".part");
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = systemError();
            return false;
        }
        // The joined file keeps the permissions of the one it replaces.
        if (replaces)
            ::fchmod(fd, existing.st_mode & 07777);
        ::close(fd);
        m_output = target.absoluteFilePath();
        m_path = path;
        return true;
    }
    if (error)
        *error = QCoreApplication::translate("TemporaryOutput", "no free name for a temporary file");
    return false;
}

bool TemporaryOutput::commit(QString* error)
{
    if (m_path.isEmpty())
        return false;
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_output).constData()) == 0) {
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
