#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, by name ("add-video", "file-sound", ...). They are SVG, so they stay crisp at
// every size and DPI.
namespace Pictures {

QString path(const QString& name);
QIcon icon(const QString& name);

} // namespace Pictures
