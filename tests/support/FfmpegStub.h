#pragma once

#include <QByteArray>
#include <QString>

// A stand-in for FFmpeg where a test needs a fault FFmpeg does not make on its own (a hang, no output, an
// error): an executable script named ffmpeg in the program's folder, where the program looks first.
namespace FfmpegStub {

// Writes the script. Each run first records itself and its arguments in `folder`/calls.log and sets $out to
// its last argument, the output file (without FFmpeg's "file:"); then `body` runs.
void install(const QString& folder, const QByteArray& body);
// How many times the script has run.
int runs(const QString& folder);
// The arguments of every run so far, one a line.
QByteArray calls(const QString& folder);
void remove(const QString& folder);

} // namespace FfmpegStub
