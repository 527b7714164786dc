#pragma once

#include <QString>
#include <QStringList>

namespace TextLines {

// The lines of a text, whichever of CR LF, LF or CR ends them; a last line without an ending counts too.
QStringList split(const QString& text);

} // namespace TextLines
