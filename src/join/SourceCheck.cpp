/*
 * Sorts the source paths into missing, unreadable and empty ones and words a refusal for the first
 * kind that has any. It looks only at file system information and opens nothing. The longer
 * messages take their file lists from listForMessage(), which keeps them short and one path to a
 * line.
 */
#include "SourceCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace SourceCheck {
namespace {

constexpr qsizetype kListedAtMost = 10;

QString tr(const char* text)
{
    // These are free functions without a class's own tr(), so the translation context is given by
    // name.
    return QCoreApplication::translate("SourceCheck", text);
}

} // namespace

QString refusal(const QStringList& paths)
{
    QStringList missing;
    QStringList unreadable;
    QStringList empty;
    for (const QString& path : paths) {
        // Each path lands in one list at most, by the first test it fails. A link whose target is
        // gone counts as missing, and a folder as unreadable because it exists but is no file.
        const QFileInfo info(path);
        if (!info.exists())
            missing.append(path);
        else if (!info.isFile() || !info.isReadable())
            unreadable.append(path);
        else if (info.size() == 0)
            empty.append(path);
    }
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    // Missing files come first: with one missing and three empty, only the missing one is named,
    // and the empty ones show up once that is settled.
    if (missing.size() == 1) {
        return tr("%1 is missing. It may have been moved, renamed or deleted. Remove it from the list or add it "
                  "again.")
            .arg(native(missing.first()));
    }
    if (!missing.isEmpty()) {
        return tr("These files are missing. They may have been moved, renamed or deleted. Remove them from the "
                  "list or add them again:\n\n%1")
            .arg(listForMessage(missing));
    }
    if (!unreadable.isEmpty()) {
        return tr("These files cannot be read: they are not files, or you may not read them. Remove them from "
                  "the list:\n\n%1")
            .arg(listForMessage(unreadable));
    }
    if (empty.size() == 1)
        return tr("%1 is empty: there is nothing in it to join. Remove it from the list.")
            .arg(native(empty.first()));
    if (!empty.isEmpty()) {
        return tr("These files are empty: there is nothing in them to join. Remove them from the list:\n\n%1")
            .arg(listForMessage(empty));
    }
    return {};
}

QStringList withLineBreaks(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        // Either character alone is enough, so a lone carriage return counts as well.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            result.append(path);
    }
    return result;
}

QString listForMessage(const QStringList& paths)
{
    QStringList shown = paths.mid(0, kListedAtMost);
    // A line break inside a name becomes a visible arrow, or one path would look like two entries.
    // This changes the copies in `shown`, not the caller's list.
    for (QString& p : shown) {
        p.replace(QLatin1Char('\n'), QStringLiteral("\u21B5"));
        p.replace(QLatin1Char('\r'), QStringLiteral("\u21B5"));
    }
    // Twelve paths give ten lines and then "and 2 more"; exactly ten give no extra line.
    if (paths.size() > kListedAtMost)
        shown.append(tr("and %1 more").arg(paths.size() - kListedAtMost));
    return shown.join(QLatin1Char('\n'));
}

} // namespace SourceCheck
