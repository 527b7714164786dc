#pragma once

#include <QByteArray>
#include <QString>

// How the program names a file to FFmpeg, on its command lines and to its libraries: "file:" and the
// absolute path, so that no file name is taken for an option, a protocol or a pattern ("-x.mp3", "a:b.mp3").
namespace FfmpegUrl {

QString forFile(const QString& path);
// The same, in the file system's encoding, for FFmpeg's libraries.
QByteArray forFileEncoded(const QString& path);

} // namespace FfmpegUrl
