#pragma once

#include "Levelling.h"
#include "OutputFormats.h"
#include "OutputMetadata.h"
#include "PcmFormat.h"

#include <QString>
#include <QStringList>
#include <functional>

// How a re-encode into a lossy format sounds. A stream copy, and a lossless format, ignore it.
struct EncoderQuality
{
    int bitrateKbps = 0; // one of the format's bitrates(); anything else keeps the format's own quality
    bool mono = false;   // every source mixed down to one channel
};

// How a join is to be done: stream copy, or re-encoding into one of the fifteen output formats.
struct JoinOptions
{
    bool reencode = false;
    std::reference_wrapper<const OutputFormat> format = OutputFormats::fallback();
    bool chapters = true; // chapters (one per source, or the sources' own), where the format holds them
    // What the joined file says besides its audio, and the re-encode's quality.
    OutputChoices output{};
    EncoderQuality quality{};
    Levelling levelling{}; // even loudness; it re-encodes
    // Encoders at once where the format allows (ParallelEncoding); 0: one per processor.
    int jobs = 0;
};

namespace FfmpegCommand {

// FFmpeg's arguments for a stream copy of the list file's sources into `output`, a file of the kind `muxer`
// writes (the output is a temporary file whose name tells FFmpeg nothing). Only the audio is copied; the
// cover is the one `metadata` sets, the tags and chapters those of `metadataFile` (its metadataText(); empty
// when it needs none). `listOptions` are what the list needs besides (CopyTimeline::ffmpegOptions()).
QStringList copyArguments(const QString& listFile, const QString& output, const QString& muxer,
                          const OutputMetadata& metadata, const QString& metadataFile,
                          const QStringList& listOptions = {});

// FFmpeg's arguments for a re-encode's encoder: raw PCM of `pcm` from standard input, encoded as `format`
// (at `kbps` when the format takes it, else at its own quality) into `output`, a file of the kind `muxer`
// writes whatever the name's extension. `extra` comes after the input (more inputs, metadata options);
// unless it maps streams itself, only the piped audio is mapped.
QStringList encoderArguments(const OutputFormat& format, const PcmFormat& pcm, const QString& output,
                             const QStringList& extra, const QString& muxer, int kbps = 0);

// The arguments of an encoder of a span of a re-encode: as encoderArguments(), without more inputs and up to
// the output, which the engine names.
QStringList spanEncoderArguments(const OutputFormat& format, const PcmFormat& pcm, int kbps = 0);

// FFmpeg's arguments for the pass that gives a joined file (of spans that several encoders wrote) its cover,
// tags and chapters: its audio copied as it is into `output`, the rest as for a copy.
QStringList finishingArguments(const QString& joined, const QString& output, const QString& muxer,
                               const OutputMetadata& metadata, const QString& metadataFile);

// FFmpeg's arguments for the pass that gives an encoded file its chapters: `encoded` copied as it is into
// `output`, with the tags and chapters of `metadataFile`.
QStringList chapterPassArguments(const QString& encoded, const QString& output, const QString& muxer,
                                 const OutputMetadata& metadata, const QString& metadataFile);

// The muxer a join writes `output` with: the one FFmpeg picks for the output's extension, else the format's.
QString muxerFor(const QString& output, const OutputFormat& format);

// The output's name for what the user chose: with the format's extension added unless it already has one of
// the format's extensions (compared without regard to case): mix -> mix.mp3, mix.MP3 stays, mix.wav ->
// mix.wav.mp3, book.m4b stays for M4B.
QString outputFileName(const QString& chosen, const OutputFormat& format);

// The ffmpeg program beside the executable, else the one on PATH; empty when there is none.
QString locateFfmpeg(const QString& programFolder);

} // namespace FfmpegCommand
