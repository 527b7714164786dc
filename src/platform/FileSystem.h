#pragma once

#include <QString>

namespace FileSystem {

// The size in bytes of the directory entry at `path` (links followed), without opening the file; -1 when
// there is none.
qint64 fileSizeOf(const QString& path);

// True when the two paths name one file: the same device and inode, whatever the spelling (symbolic links,
// "..", hard links). Paths that do not both exist are the same only when they are the same text once made
// absolute and clean.
bool isSameFile(const QString& a, const QString& b);

} // namespace FileSystem
