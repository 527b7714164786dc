/*
 * Records a path's device, inode, size and modification time with stat, then compares them with a
 * second stat. Symbolic links are followed, so the file behind a link is what counts.
 */
#include "FileSnapshot.h"

#include <QFile>
#include <sys/stat.h>

namespace {

bool statPath(const QString& path, struct stat& st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

long long nanoseconds(const struct stat& st)
{
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

FileSnapshot FileSnapshot::take(const QString& path)
{
    FileSnapshot snapshot;
    snapshot.m_path = path;
    struct stat st
    {};
    if (statPath(path, st)) {
        snapshot.m_exists = true;
        snapshot.m_device = st.st_dev;
        snapshot.m_inode = st.st_ino;
        snapshot.m_size = st.st_size;
        snapshot.m_modifiedNs = nanoseconds(st);
    }
    return snapshot;
}

bool FileSnapshot::changedSince() const
{
    struct stat st
    {};
    // Nothing can be read there now: a change only if something was there before.
    if (!statPath(m_path, st))
        return m_exists;
    return !m_exists || st.st_dev != m_device || st.st_ino != m_inode || st.st_size != m_size ||
           nanoseconds(st) != m_modifiedNs;
}
