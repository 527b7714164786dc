#include "DataFolder.h"

#include "UserConfigFolder.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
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
    if (isFolderWritable(programFolder))
        return withSlash(programFolder);

    return withSlash(UserConfigFolder::make(configBase, company, product));
}
