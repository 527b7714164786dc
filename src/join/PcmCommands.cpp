#include "PcmCommands.h"

#include <QFileInfo>

namespace PcmCommands {
namespace {

// Every line of FFmpeg's log carries its level, which is how an error line is told from a warning.
QStringList commonArguments()
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("level+warning")};
}

} // namespace

QString fileUrl(const QString& path)
{
    return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
}

QStringList decoderArguments(const QString& source, int sourceChannels, const PcmFormat& pcm)
{
    QStringList args = commonArguments();
    args << QStringLiteral("-i") << fileUrl(source) << QStringLiteral("-map") << QStringLiteral("0:a:0");
    if (sourceChannels == 1 && pcm.channels == 2)
        args << QStringLiteral("-af") << QStringLiteral("pan=stereo|c0=c0|c1=c0");
    args << QStringLiteral("-ar") << QString::number(pcm.sampleRate) << QStringLiteral("-ch_layout")
         << pcm.channelLayout() << QStringLiteral("-c:a") << pcm.rawCodec() << QStringLiteral("-f")
         << pcm.rawFormat() << QStringLiteral("pipe:1");
    return args;
}

QStringList encoderArguments(const OutputFormat& encoder, const PcmFormat& pcm, const QString& outputPath,
                             const QStringList& extra, const QString& muxer)
{
    QStringList args = commonArguments();
    args << QStringLiteral("-y") << QStringLiteral("-f") << pcm.rawFormat() << QStringLiteral("-ar")
         << QString::number(pcm.sampleRate) << QStringLiteral("-ch_layout") << pcm.channelLayout()
         << QStringLiteral("-i") << QStringLiteral("pipe:0");
    args += extra;
    if (!extra.contains(QStringLiteral("-map")))
        args << QStringLiteral("-map") << QStringLiteral("0:a");
    args += encoder.codecArguments(pcm.kind);
    args << QStringLiteral("-f") << muxer << fileUrl(outputPath);
    return args;
}

} // namespace PcmCommands
