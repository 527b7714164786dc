/*
 * Builds the argument lists for an ffmpeg process without starting one, and settles the output's
 * name and which ffmpeg to use. arguments() joins through a concat list file, mixedArguments()
 * through a filter graph, and both take their codec options from modeOptions(). Each path is its
 * own list entry, so spaces in it split nothing.
 */
#include "FfmpegCommand.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <array>

namespace FfmpegCommand {
namespace {

struct FormatCodec
{
    const char* format;
    // Split at spaces by words(), so no single option value may contain one.
    const char* options;
};

constexpr std::array<FormatCodec, 14> kCodecs{{
    {"MP3", "-c:a libmp3lame -q:a 2"},
    {"WAV", "-c:a pcm_s16le"},
    {"M4A", "-c:a aac -b:a 192k"},
    {"WMA", "-c:a wmav2 -b:a 192k"},
    {"FLAC", "-c:a flac"},
    {"WEBM", "-c:a libopus -b:a 128k"},
    {"AIFF", "-c:a pcm_s16be"},
    {"AAC", "-c:a aac -b:a 192k"},
    {"OGG", "-c:a libvorbis -q:a 5"},
    {"OPUS", "-c:a libopus -b:a 128k"},
    {"AC3", "-c:a ac3 -b:a 192k"},
    {"EAC3", "-c:a eac3 -b:a 192k"},
    {"MP2", "-c:a mp2 -b:a 192k"},
    {"WV", "-c:a wavpack"},
}};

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
    // The comparison is case-sensitive: "MP3" finds its row, "mp3" does not. Without a match no
    // codec option is added, and ffmpeg picks the encoder from the output's name.
    for (const FormatCodec& codec : kCodecs) {
        if (options.format == QLatin1String(codec.format)) {
            result += words(codec.options);
            break;
        }
    }
    return result;
}

QStringList arguments(const QString& listFile, const QString& outputFile, const JoinOptions& options)
{
    // Without "-safe 0" the concat demuxer refuses absolute paths in the list; "-y" overwrites the
    // output without asking.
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
        // Two sources give "[0:a:0][1:a:0]concat=n=2:v=0:a=1[joined]": the first audio stream of
        // each, in list order.
        graph += QStringLiteral("[%1:a:0]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[joined]").arg(sources.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[joined]");
    // Re-encoding is forced whatever the options say, because the output of a filter cannot be
    // stream-copied.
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
    // Searched in the file name alone, so a dot in a folder's name does not count. For MP3,
    // "a.MP3" stays as it is and "a.wav" becomes "a.wav.mp3".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString current = dot >= 0 ? name.mid(dot).toLower() : QString();
    return current == extension ? chosen : chosen + extension;
}

QString locateFfmpeg(const QString& programFolder)
{
    const QFileInfo beside(programFolder + QLatin1String("/ffmpeg"));
    // A copy beside the program wins over the one on PATH. The result is empty when neither is
    // found.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

} // namespace FfmpegCommand
