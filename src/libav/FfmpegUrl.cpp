/*
 * Puts "file:" before the absolute path; a relative one is resolved against the current directory.
 */
#include "FfmpegUrl.h"

#include <QFile>
#include <QFileInfo>

namespace FfmpegUrl {

QString forFile(const QString& path)
{
    return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
}

QByteArray forFileEncoded(const QString& path)
{
    return QFile::encodeName(forFile(path));
}

} // namespace FfmpegUrl
