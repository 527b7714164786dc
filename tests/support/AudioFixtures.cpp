#include "AudioFixtures.h"

#include <QProcess>

namespace AudioFixtures {

void makeTone(const QString& path, double seconds, const QStringList& codecArgs, int sampleRate, int channels)
{
    QStringList args{
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds),
        QStringLiteral("-ac"),
        QString::number(channels)};
    args += codecArgs;
    args << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        qFatal("cannot make the audio fixture %s: %s", qPrintable(path), ffmpeg.readAll().constData());
}

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_name,sample_rate,channels"),
                   QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    Probe result;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("codec_name"))
            result.codec = value;
        else if (key == QLatin1String("duration"))
            result.duration = value.toDouble();
        else if (key == QLatin1String("sample_rate"))
            result.sampleRate = value.toInt();
        else if (key == QLatin1String("channels"))
            result.channels = value.toInt();
    }
    return result;
}

} // namespace AudioFixtures
