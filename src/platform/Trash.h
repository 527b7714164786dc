#pragma once

#include <QString>

// The desktop's trash, as the freedesktop.org Trash standard describes it: the file moves into
// $XDG_DATA_HOME/Trash when it lies on the same file system, else into the trash at the top of its own file
// system; an info file records where it came from, so that the file manager can restore it.
namespace Trash {

// Moves the file (or link) at `path` to the trash; false, with the reason in `error`, when it cannot.
// A trash that cannot be written makes this fail at once: it never waits or retries without end.
bool moveToTrash(const QString& path, QString* error = nullptr);

} // namespace Trash
