#include "FileSystem.h"

#include <QFile>
#include <sys/stat.h>

namespace FileSystem {

qint64 fileSizeOf(const QString& path)
{
    struct stat st
    {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

} // namespace FileSystem
