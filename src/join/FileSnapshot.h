#pragma once

#include <QString>
#include <sys/types.h>

// What a path was before a run, to tell afterwards whether the run created or rewrote the file there.
class FileSnapshot final
{
public:
    static FileSnapshot take(const QString& path);

    // True when the file now at the path is not the one the snapshot saw, unchanged.
    bool changedSince() const;

private:
    QString m_path;
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    long long m_modifiedNs = 0;
};
