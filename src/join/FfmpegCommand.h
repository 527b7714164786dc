#pragma once

#include "OutputFormats.h"
#include "OutputMetadata.h"

#include <QString>
#include <QStringList>

// How a join is to be done: stream copy, or re-encoding into one of the fourteen output formats.
struct JoinOptions
{
    bool reencode = false;
    QString format = OutputFormats::fallback().displayName(); // an OutputFormat's name
    bool chapters = true; // one chapter per source, where the output's format holds chapters
};

namespace FfmpegCommand {

// FFmpeg's arguments for a stream copy of the list file's sources into `output`, a file of the kind `muxer`
// writes (the output is a temporary file whose name tells FFmpeg nothing). Only the audio is copied; the
// tags, chapters and cover are the ones `metadata` sets (the list ends with its chapterLines()).
// `listOptions` are what the list needs besides (CopyTimeline::ffmpegOptions()).
QStringList copyArguments(const QString& listFile, const QString& output, const QString& muxer,
                          const OutputMetadata& metadata, const QStringList& listOptions = {});

// FFmpeg's arguments for the pass that gives an encoded file its chapters: `encoded` copied as it is into
// `output`, with the tags and chapters of `metadataFile`.
QStringList chapterPassArguments(const QString& encoded, const QString& output, const QString& muxer,
                                 const OutputMetadata& metadata, const QString& metadataFile);

// The muxer a join writes `output` with: the one FFmpeg picks for the output's extension, else the format's.
QString muxerFor(const QString& output, const OutputFormat& format);

// The output's name for what the user chose: with the format's extension added unless it already has one of
// the format's extensions (compared without regard to case): mix -> mix.mp3, mix.MP3 stays, mix.wav ->
// mix.wav.mp3, book.m4b stays for M4A.
QString outputFileName(const QString& chosen, const QString& format);

// The ffmpeg program beside the executable, else the one on PATH; empty when there is none.
QString locateFfmpeg(const QString& programFolder);

// A path as an argument FFmpeg takes for a file, whatever its name looks like ("-x.mp3", "a:b.mp3").
QString fileArgument(const QString& path);

} // namespace FfmpegCommand
