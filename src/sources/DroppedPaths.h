#pragma once

#include <QStringList>

class QMimeData;

namespace DroppedPaths {

// The local files and folders of a drop, whole and in the order of the drop; addresses that are not local
// files are left out.
QStringList fromMimeData(const QMimeData* data);

} // namespace DroppedPaths
