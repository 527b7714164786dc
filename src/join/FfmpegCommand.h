#pragma once

#include "OutputFormats.h"

#include <QString>
#include <QStringList>

// How a join is to be done: stream copy, or re-encoding into one of the fourteen output formats.
struct JoinOptions
{
    bool reencode = false;
    QString format = OutputFormats::fallback().displayName(); // an OutputFormat's name
};

namespace FfmpegCommand {

// The options between the list file and the output file.
QStringList modeOptions(const JoinOptions& options);

// FFmpeg's whole argument list for joining the list file into the output file.
QStringList arguments(const QString& listFile, const QString& outputFile, const JoinOptions& options);

// The argument list for re-encoding sources whose audio formats differ. The list file's concat demuxer
// takes every file to be in the first one's format, so here each source is an input of its own and the
// concat filter joins the decoded audio.
QStringList mixedArguments(const QStringList& sources, const QString& outputFile, const JoinOptions& options);

// The output name as chosen, with "." + the lower-case format appended unless it already ends with that
// extension (compared without regard to case): mix -> mix.mp3, mix.MP3 stays, mix.wav -> mix.wav.mp3.
QString outputFileName(const QString& chosen, const QString& format);

// The ffmpeg program beside the executable, else the one on PATH; empty when there is none.
QString locateFfmpeg(const QString& programFolder);

} // namespace FfmpegCommand
