#pragma once

#include "OutputFormats.h"
#include "PcmFormat.h"

#include <QString>
#include <QStringList>

// The FFmpeg argument list of the re-encoding join's encoder.
namespace PcmCommands {

// "file:" and the absolute path, so that no file name is taken for an option, a protocol or a pattern.
QString fileUrl(const QString& path);

// Encodes raw PCM of `pcm` from standard input into `outputPath` with `muxer`, whatever the name's
// extension. `extra` comes after the input (more inputs, metadata options); unless it maps streams itself,
// only the piped audio is mapped.
QStringList encoderArguments(const OutputFormat& encoder, const PcmFormat& pcm, const QString& outputPath,
                             const QStringList& extra, const QString& muxer);

} // namespace PcmCommands
