/*
 * Answers questions about paths from stat(), which follows links and opens no file.
 */
#include "FileSystem.h"

#include <QDir>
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

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first
    {};
    struct stat second
    {};
    // Inode numbers are unique only within one device, so both must match.
    if (!a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // Reached when either path is empty or stat() fails on it; "a/../b" still equals "b" here.
    return QDir::cleanPath(QDir().absoluteFilePath(a)) == QDir::cleanPath(QDir().absoluteFilePath(b));
}

} // namespace FileSystem
