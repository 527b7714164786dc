/*
 * Adds a default extension to a chosen file name unless it already has an accepted one.
 */
#include "FileNames.h"

#include <QFileInfo>

namespace FileNames {

QString withExtension(const QString& chosen, const QStringList& extensions)
{
    if (extensions.isEmpty())
        return chosen;
    // Only the last path part counts: /a.mp3/mix has no extension and becomes /a.mp3/mix.mp3.
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString current = name.mid(dot + 1);
        for (const QString& extension : extensions) {
            if (current.compare(extension, Qt::CaseInsensitive) == 0)
                return chosen;
        }
    }
    return chosen + QLatin1Char('.') + extensions.constFirst();
}

} // namespace FileNames
