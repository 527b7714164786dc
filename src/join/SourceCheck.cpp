#include "SourceCheck.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace SourceCheck {
namespace {
constexpr qsizetype kListedAtMost = 10;
}

QStringList unreadable(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            result.append(path);
    }
    return result;
}

QStringList withLineBreaks(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            result.append(path);
    }
    return result;
}

QString listForMessage(const QStringList& paths)
{
    QStringList shown = paths.mid(0, kListedAtMost);
    for (QString& p : shown) {
        p.replace(QLatin1Char('\n'), QStringLiteral("\u21B5"));
        p.replace(QLatin1Char('\r'), QStringLiteral("\u21B5"));
    }
    if (paths.size() > kListedAtMost)
        shown.append(
            QCoreApplication::translate("SourceCheck", "and %1 more").arg(paths.size() - kListedAtMost));
    return shown.join(QLatin1Char('\n'));
}

} // namespace SourceCheck
