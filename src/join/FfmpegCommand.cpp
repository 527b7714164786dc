#include "FfmpegCommand.h"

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
    return {QStringLiteral("-f"), muxer, fileArgument(output)};
}

} // namespace

QString fileArgument(const QString& path)
{
    return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList copyArguments(const QString& listFile, const QString& output, const QString& muxer,
                          const OutputMetadata& metadata, const QStringList& listOptions)
{
    QStringList args = words("-nostdin -y -f concat -safe 0 -i");
    args << fileArgument(listFile);
    args += metadata.inputArguments();
    args += words("-c copy");
    args += metadata.outputArguments(true);
    args += listOptions;
    return args + outputPart(output, muxer);
}

QStringList chapterPassArguments(const QString& encoded, const QString& output, const QString& muxer,
                                 const OutputMetadata& metadata, const QString& metadataFile)
{
    QStringList args = words("-nostdin -y -i");
    args << fileArgument(encoded);
    args += metadata.chapterPassArguments(metadataFile);
    return args + outputPart(output, muxer);
}

QString muxerFor(const QString& output, const OutputFormat& format)
{
    const QString guessed = MediaProbe::muxerFor(output);
    return guessed.isEmpty() ? QLatin1String(format.muxer) : guessed;
}

QString outputFileName(const QString& chosen, const QString& format)
{
    const OutputFormat* known = OutputFormats::find(format);
    return FileNames::withExtension(chosen, known ? known->extensions() : QStringList{format.toLower()});
}

QString locateFfmpeg(const QString& programFolder)
{
    const QFileInfo beside(programFolder + QLatin1String("/ffmpeg"));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

} // namespace FfmpegCommand
