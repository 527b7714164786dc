#include "FfmpegCommand.h"

#include "FfmpegUrl.h"
#include "FileNames.h"
#include "MediaProbe.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace FfmpegCommand {
namespace {

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList outputPart(const QString& output, const QString& muxer)
{
    return {QStringLiteral("-f"), muxer, FfmpegUrl::forFile(output)};
}

// A copy of `input`'s audio into `output`, with the cover, tags and chapters `metadata` gives (the tags and
// chapters those of `metadataFile`, its metadataText(); empty when it needs none).
QStringList copyOf(const QStringList& input, const QString& output, const QString& muxer,
                   const OutputMetadata& metadata, const QString& metadataFile,
                   const QStringList& inputOptions)
{
    // Every line of the log carries its level (ProcessLog); the progress reports stay, at info level. With
    // more than one input (the cover's source, the metadata file), FFmpeg 5.1 reads each on a thread of its
    // own and hands every packet over through a queue, of 8 packets unless asked: a copy of 200 one-minute
    // MP3 files then took 2.4 times the processor time of a single input, and 1.5 times with 1024. Asked for
    // a queue, it reads even a single input that way (1.6 times), so only several inputs ask.
    const QStringList moreInputs = metadata.inputArguments(metadataFile);
    QStringList args = words("-nostdin -loglevel level+info -y");
    if (!moreInputs.isEmpty())
        args << QStringLiteral("-thread_queue_size") << QStringLiteral("1024");
    args += input;
    args += moreInputs;
    args += words("-c copy");
    args += metadata.outputArguments(metadataFile);
    args += inputOptions;
    return args + outputPart(output, muxer);
}

QStringList rawInput(const PcmFormat& pcm)
{
    // Every line of the encoder's log carries its level, which is how an error line is told from a warning.
    QStringList args = words("-nostdin -hide_banner -nostats -loglevel level+warning -y -f");
    args << pcm.rawFormat() << QStringLiteral("-ar") << QString::number(pcm.sampleRate)
         << QStringLiteral("-ch_layout") << pcm.channelLayout() << QStringLiteral("-i")
         << QStringLiteral("pipe:0");
    return args;
}

} // namespace

QStringList copyArguments(const QString& listFile, const QString& output, const QString& muxer,
                          const OutputMetadata& metadata, const QString& metadataFile,
                          const QStringList& listOptions)
{
    const QStringList list{QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                           QStringLiteral("0"),  QStringLiteral("-i"),     FfmpegUrl::forFile(listFile)};
    return copyOf(list, output, muxer, metadata, metadataFile, listOptions);
}

QStringList finishingArguments(const QString& joined, const QString& output, const QString& muxer,
                               const OutputMetadata& metadata, const QString& metadataFile)
{
    return copyOf({QStringLiteral("-i"), FfmpegUrl::forFile(joined)}, output, muxer, metadata, metadataFile,
                  {});
}

QStringList encoderArguments(const OutputFormat& format, const PcmFormat& pcm, const QString& output,
                             const QStringList& extra, const QString& muxer, int kbps)
{
    QStringList args = rawInput(pcm);
    args += extra;
    if (!extra.contains(QStringLiteral("-map")))
        args << QStringLiteral("-map") << QStringLiteral("0:a");
    args += format.codecArguments(pcm.kind, kbps);
    return args + outputPart(output, muxer);
}

QStringList spanEncoderArguments(const OutputFormat& format, const PcmFormat& pcm, int kbps)
{
    return rawInput(pcm) + QStringList{QStringLiteral("-map"), QStringLiteral("0:a")} +
           format.codecArguments(pcm.kind, kbps);
}

QStringList chapterPassArguments(const QString& encoded, const QString& output, const QString& muxer,
                                 const OutputMetadata& metadata, const QString& metadataFile)
{
    QStringList args = words("-nostdin -loglevel level+info -y -i");
    args << FfmpegUrl::forFile(encoded);
    args += metadata.chapterPassArguments(metadataFile);
    return args + outputPart(output, muxer);
}

QString muxerFor(const QString& output, const OutputFormat& format)
{
    const QString guessed = MediaProbe::muxerFor(output);
    return guessed.isEmpty() ? QLatin1String(format.muxer) : guessed;
}

QString outputFileName(const QString& chosen, const OutputFormat& format)
{
    return FileNames::withExtension(chosen, format.extensions());
}

QString locateFfmpeg(const QString& programFolder)
{
    const QFileInfo beside(programFolder + QLatin1String("/ffmpeg"));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

} // namespace FfmpegCommand
