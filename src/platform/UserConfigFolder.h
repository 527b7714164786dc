#pragma once

#include <QString>

namespace UserConfigFolder {

// The folder of the program's per-user settings: `configBase` (the user's configuration folder) + "/" +
// company + "/" + product, without a trailing slash. Nothing is created.
QString path(const QString& configBase, const QString& company, const QString& product);

// The same folder, created level by level where missing. A level that cannot be made shows later, when a
// write there fails.
QString make(const QString& configBase, const QString& company, const QString& product);

} // namespace UserConfigFolder
