/*
 * Drives the ffmpeg and ffprobe programs as child processes to make audio files and to read back
 * what they hold. The two makers and the loudness measurement end the process through qFatal when
 * ffmpeg fails, so their callers need no check, while the probing and noise functions report
 * failure in what they return. The noise writer relies on the probe to judge each file it has
 * written. No state is kept between calls: all data passes through files, arguments and the
 * child's output.
 */
#include "AudioFixtures.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace AudioFixtures {

void makeTone(const QString& path, double seconds, const QStringList& codecArgs, int sampleRate, int channels)
{
    // The -f lavfi before -i makes ffmpeg read the sine description as its input instead of a file
    // name. -nostdin keeps it from waiting for keys, and -y lets it overwrite a file left at the
    // path.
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
    // The path comes last because ffmpeg applies output options to the file named after them.
    args << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // The wait also fails when ffmpeg could not be started, so a missing program ends here too, as
    // does one that runs longer than 60 seconds.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        qFatal("cannot make the audio fixture %s: %s", qPrintable(path), ffmpeg.readAll().constData());
}

void makeFromGraph(const QString& path, const QString& graph, const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph} +
                     args + QStringList{path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        qFatal("cannot make the audio fixture %s: %s", qPrintable(path), ffmpeg.readAll().constData());
}

Ebu measureEbu(const QString& path, double start, double seconds)
{
    // No -loglevel error here: the filter logs its summary at info level, which that option would
    // silence. -nostats keeps progress lines out of the log.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-nostdin")};
    // Both options stand before -i, so they limit what is read from the input. A negative start or
    // a length of zero or less leaves its option out; the defaults of -1 thus measure the whole
    // file.
    if (start >= 0)
        args << QStringLiteral("-ss") << QString::number(start, 'f', 4);
    if (seconds > 0)
        args << QStringLiteral("-t") << QString::number(seconds, 'f', 4);
    args << QStringLiteral("-i") << path << QStringLiteral("-af") << QStringLiteral("ebur128=peak=true")
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        qFatal("ffmpeg cannot measure %s", qPrintable(path));
    // The summary at the end: "I:  -18.0 LUFS" and, under "True peak:", "Peak:  -1.2 dBFS".
    const QString log = QString::fromUtf8(ffmpeg.readAll());
    // The filter also logs readings while it runs, so only the text from the last "Summary:" on is
    // searched.
    const QString summary = log.mid(log.lastIndexOf(QLatin1String("Summary:")));
    Ebu result;
    bool integrated = false;
    bool peak = false;
    for (const QString& line : summary.split(QLatin1Char('\n'))) {
        // simplified() folds the padding into single blanks: "    I:   -18.0 LUFS" becomes the
        // words "I:", "-18.0" and "LUFS", and the second is the number.
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (words.size() >= 2 && words[0] == QLatin1String("I:"))
            result.integrated = words[1].toDouble(&integrated);
        else if (words.size() >= 2 && words[0] == QLatin1String("Peak:"))
            result.truePeak = words[1].toDouble(&peak);
    }
    // Each flag is set only by a number that parsed, so zeros left from the defaults cannot pass
    // for a measurement.
    if (!integrated || !peak)
        qFatal("no loudness summary from ffmpeg for %s:\n%s", qPrintable(path), qPrintable(summary));
    return result;
}

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration,bit_rate:stream=codec_name,sample_rate,channels,bit_rate"),
                   QStringLiteral("-of"), QStringLiteral("default"), path});
    // A failed or timed-out ffprobe gives this untouched result, recognisable by its empty codec
    // and a duration of -1.
    Probe result;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'));
    bool inStream = false;
    for (const QString& line : lines) {
        // bit_rate appears in both the stream and the format section. A section line such as
        // "[/STREAM]" or "[FORMAT]" clears the flag, so a later bit_rate goes to the file.
        if (line.startsWith(QLatin1Char('[')))
            inStream = line == QLatin1String("[STREAM]");
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // A value that is no number, such as "N/A", converts to 0.
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("codec_name"))
            result.codec = value;
        else if (key == QLatin1String("duration"))
            result.duration = value.toDouble();
        else if (key == QLatin1String("sample_rate"))
            result.sampleRate = value.toInt();
        else if (key == QLatin1String("channels"))
            result.channels = value.toInt();
        else if (key == QLatin1String("bit_rate"))
            (inStream ? result.streamBitRate : result.fileBitRate) = value.toLongLong();
    }
    return result;
}

QString writeNoiseTakenForMp3(const QString& path)
{
    // Whether FFmpeg makes out an MP3 stream in noise depends on the bytes: the first of a fixed series of
    // noises that it does take is written.
    constexpr int kSeeds = 64;
    constexpr int kBytes = 200000; // smaller noise is seldom taken for audio at all
    for (quint32 seed = 1; seed <= kSeeds; ++seed) {
        // The seed alone fixes the bytes, so every run tries the same noises in the same order.
        QRandomGenerator random(seed);
        QByteArray noise(kBytes, Qt::Uninitialized);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(noise) != noise.size())
            return {};
        // Closing flushes the bytes, which ffprobe, another process, must find in the file.
        file.close();
        const Probe found = probe(path);
        if (found.codec == QLatin1String("mp3") && found.sampleRate == 0)
            return path;
    }
    return {};
}

QStringList decodingErrors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    // ffmpeg ends each line with a newline, which would otherwise leave an empty last entry. The
    // exit code is not consulted, so the lines of a failed decoding are returned as well.
    return QString::fromUtf8(ffmpeg.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace AudioFixtures
