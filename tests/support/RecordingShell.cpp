/*
 * Turns each request to the shell into a Call appended to one list, so the order is kept across
 * the different kinds, and callsOf() filters that list by exact name.
 */
#include "RecordingShell.h"

#include <QUrl>

bool RecordingShell::openUrl(const QUrl& url)
{
    // The result is true whatever the url, so the caller goes on as if it had been opened.
    calls.append({QStringLiteral("openUrl"), url.toString(), {}});
    return true;
}

void RecordingShell::showInFileManager(const QString& path)
{
    calls.append({QStringLiteral("showInFileManager"), path, {}});
}

void RecordingShell::showFileProperties(const QString& path)
{
    calls.append({QStringLiteral("showFileProperties"), path, {}});
}

void RecordingShell::beep()
{
    calls.append({QStringLiteral("beep"), {}, {}});
}

bool RecordingShell::startDetached(const QString& program, const QStringList& arguments)
{
    calls.append({QStringLiteral("startDetached"), program, arguments});
    return true;
}

void RecordingShell::notify(const QString& summary, const QString& body)
{
    // The body is stored as a one-element list, so an empty body still counts as one argument.
    calls.append({QStringLiteral("notify"), summary, {body}});
}

QList<RecordingShell::Call> RecordingShell::callsOf(const QString& what) const
{
    QList<Call> result;
    for (const Call& c : calls) {
        if (c.what == what)
            result.append(c);
    }
    return result;
}
