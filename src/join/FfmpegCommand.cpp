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

// The options every join ends with: no tags or chapters of the sources, the muxer and the file.
QStringList outputPart(const QString& output, const QString& muxer)
{
    QStringList args = words("-map_metadata -1 -map_chapters -1 -f");
    args << muxer << fileArgument(output);
    return args;
}

QStringList listInput(const QString& listFile)
{
    QStringList args = words("-nostdin -y -f concat -safe 0 -i");
    args << fileArgument(listFile);
    return args;
}

} // namespace

QString fileArgument(const QString& path)
{
    return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList copyArguments(const QString& listFile, const QString& output, const QString& muxer)
{
    return listInput(listFile) + words("-map 0:a -c copy") + outputPart(output, muxer);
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
