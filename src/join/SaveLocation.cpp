/*
 * Works out a folder and a file name to propose for the joined file. suggest() passes each
 * candidate for the base name through fileNameFrom() and moves on to the next when nothing is left
 * of it, so the proposal always has a base before its suffix.
 */
#include "SaveLocation.h"

#include <QDir>
#include <QFileInfo>

namespace SaveLocation {
namespace {
constexpr qsizetype kLongestName = 200;
}

QString fileNameFrom(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name.append(QLatin1Char('-'));
        else if (c.category() != QChar::Other_Control)
            name.append(c);
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Trimmed again, since removing dots or cutting at the limit can leave a blank at an end.
    name = name.left(kLongestName).trimmed();
    // Not a cut pair of surrogates at the end.
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    return name;
}

Suggestion suggest(const QStringList& sources, const QList<AudioFacts>& facts, const QString& lastFolder,
                   const OutputFormat& format)
{
    Suggestion result;
    const QString firstFolder = sources.isEmpty() ? QString() : QFileInfo(sources.first()).absolutePath();
    result.folder = !lastFolder.isEmpty() && QFileInfo(lastFolder).isDir() ? lastFolder : firstFolder;

    QString base;
    for (const AudioFacts& f : facts) {
        // An album such as "..." cleans to nothing, so the next file's album is tried.
        base = fileNameFrom(f.tags.value(QStringLiteral("album")));
        if (!base.isEmpty())
            break;
    }
    if (base.isEmpty() && !firstFolder.isEmpty())
        base = fileNameFrom(QDir(firstFolder).dirName());
    if (base.isEmpty())
        base = QStringLiteral("output");
    result.fileName = base + QLatin1Char('.') + format.suffix();
    return result;
}

} // namespace SaveLocation
