/*
 * Writes a shell script in ffmpeg's place and reads back the log that the script keeps beside
 * itself. The script and these functions share only the folder, so the log name and the run marker
 * must be the same on both sides.
 */
#include "FfmpegStub.h"

#include <QDir>
#include <QFile>

namespace FfmpegStub {
namespace {

constexpr char kRunMarker[] = "=== run\n";

QString logOf(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("calls.log"));
}

} // namespace

void install(const QString& folder, const QByteArray& body)
{
    QFile script(QDir(folder).filePath(QStringLiteral("ffmpeg")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the FFmpeg stub in %s", qPrintable(folder));
    script.write("#!/bin/sh\n"
                 "log=\"$(dirname \"$0\")/calls.log\"\n"
                 "echo '=== run' >> \"$log\"\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$log\"\n"
                 "for a in \"$@\"; do out=\"$a\"; done\n"
                 "out=\"${out#file:}\"\n");
    // The body follows the prologue, so $out is already set when it runs.
    script.write(body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray calls(const QString& folder)
{
    QFile log(logOf(folder));
    // Without a log, as before the first run, this is empty and runs() gives 0.
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

int runs(const QString& folder)
{
    return int(calls(folder).count(kRunMarker));
}

void remove(const QString& folder)
{
    QFile::remove(QDir(folder).filePath(QStringLiteral("ffmpeg")));
    QFile::remove(logOf(folder));
}

} // namespace FfmpegStub
