#pragma once

#include <QString>

namespace FileSystem {

// The size in bytes of the directory entry at `path` (links followed, folders included), or -1 when there is
// none. The file itself is not opened.
qint64 fileSizeOf(const QString& path);

} // namespace FileSystem
