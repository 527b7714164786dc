#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool IsFolderWritable(const QString& folder)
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

QString ChooseDataFolder(const QString& programFolder, const QString& configBase, const QString& company,
                         const QString& product)
{
    if (IsFolderWritable(programFolder))
        return withSlash(programFolder);

    const QString companyFolder = withSlash(configBase) + company;
    const QString productFolder = companyFolder + QLatin1Char('/') + product;
    // Each level is created on its own; a failure (it exists, or cannot be made) shows later, when a write
    // fails.
    QDir().mkdir(withSlash(configBase));
    QDir().mkdir(companyFolder);
    QDir().mkdir(productFolder);
    return productFolder + QLatin1Char('/');
}
