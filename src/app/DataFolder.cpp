#include "DataFolder.h"

#include "UserConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A folder of the system's packages (/usr and below, however reached: /bin is a link to /usr/bin on Debian).
// A program installed there keeps its files with the user even when it runs as root and could write there.
bool isSystemFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

} // namespace

bool isFolderWritable(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(withSlash(folder) + QLatin1String("chk.tmp"));
    const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Created exclusively, so the name is ours to remove.
    ::unlink(probe.constData());
    ::close(fd);
    return true;
}

QString chooseDataFolder(const QString& programFolder, const QString& configBase, const QString& company,
                         const QString& product)
{
    if (!isSystemFolder(programFolder) && isFolderWritable(programFolder))
        return withSlash(programFolder);

    return withSlash(UserConfigFolder::make(configBase, company, product));
}
