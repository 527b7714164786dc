#include "FfmpegCommand.h"

#include "OutputFormats.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace FfmpegCommand {
namespace {

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QStringList modeOptions(const JoinOptions& options)
{
    if (!options.reencode)
        return words("-map 0:a -c copy -map_metadata -1 -map_chapters -1");
    QStringList result = words("-vn -map_metadata -1 -map_chapters -1");
    if (const OutputFormat* format = OutputFormats::find(options.format))
        result += format->encoderArguments();
    return result;
}

QStringList arguments(const QString& listFile, const QString& outputFile, const JoinOptions& options)
{
    QStringList args = words("-f concat -safe 0 -y -i");
    args << listFile;
    args += modeOptions(options);
    args << outputFile;
    return args;
}

QStringList mixedArguments(const QStringList& sources, const QString& outputFile, const JoinOptions& options)
{
    QStringList args{QStringLiteral("-y")};
    QString graph;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // "file:" keeps any name a file name, whatever it looks like.
        args << QStringLiteral("-i") << QLatin1String("file:") + QFileInfo(sources[i]).absoluteFilePath();
        graph += QStringLiteral("[%1:a:0]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[joined]").arg(sources.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[joined]");
    QStringList mode = modeOptions({true, options.format});
    mode.removeAll(QStringLiteral("-vn"));
    args += mode;
    args << outputFile;
    return args;
}

QString outputFileName(const QString& chosen, const QString& format)
{
    const QString extension = QLatin1Char('.') + format.toLower();
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString current = dot >= 0 ? name.mid(dot).toLower() : QString();
    return current == extension ? chosen : chosen + extension;
}

QString locateFfmpeg(const QString& programFolder)
{
    const QFileInfo beside(programFolder + QLatin1String("/ffmpeg"));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

} // namespace FfmpegCommand
