/*
 * Builds the encoder's command line in the order FFmpeg needs: options describing an input before
 * its -i, those for the output before the output's name.
 */
#include "PcmCommands.h"

#include <QFileInfo>

namespace PcmCommands {
namespace {

// Every line of FFmpeg's log carries its level, which is how an error line is told from a warning.
QStringList commonArguments()
{
    // -nostdin keeps FFmpeg from reading key commands from standard input, which carries the audio
    // here.
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("level+warning")};
}

} // namespace

QString fileUrl(const QString& path)
{
    return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList encoderArguments(const OutputFormat& encoder, const PcmFormat& pcm, const QString& outputPath,
                             const QStringList& extra, const QString& muxer)
{
    QStringList args = commonArguments();
    // Raw PCM has no header, so format, rate and layout must be stated before -i.
    args << QStringLiteral("-y") << QStringLiteral("-f") << pcm.rawFormat() << QStringLiteral("-ar")
         << QString::number(pcm.sampleRate) << QStringLiteral("-ch_layout") << pcm.channelLayout()
         << QStringLiteral("-i") << QStringLiteral("pipe:0");
    args += extra;
    // FFmpeg's own choice of streams could take in those of the extra inputs; input 0 is the pipe.
    if (!extra.contains(QStringLiteral("-map")))
        args << QStringLiteral("-map") << QStringLiteral("0:a");
    args += encoder.codecArguments(pcm.kind);
    args << QStringLiteral("-f") << muxer << fileUrl(outputPath);
    return args;
}

} // namespace PcmCommands
