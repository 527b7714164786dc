/*
 * Turns the URLs of a drop into local paths; null data or data without URLs gives an empty list.
 */
#include "DroppedPaths.h"

#include <QMimeData>
#include <QUrl>

namespace DroppedPaths {

QStringList fromMimeData(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace DroppedPaths
