#pragma once

#include "MediaProbe.h"
#include "PcmJoin.h"
#include "ReencodeSetup.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstring>

// Runs the re-encoding join on real files and reads its outputs back with the real FFmpeg.
namespace PcmJoinHarness {

inline QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Runs ffmpeg quietly with `args` and returns what it wrote to standard output; stops the test run when it
// fails, since then the fixture or the check itself is broken.
inline QByteArray runFfmpeg(const QStringList& args, const QString& program = QStringLiteral("ffmpeg"))
{
    QProcess process;
    process.start(program,
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                      args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Makes `path` from a lavfi source ("sine=frequency=440:duration=2", ...) with the given output options.
inline void make(const QString& path, const QString& lavfi, const QStringList& options)
{
    runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), lavfi} +
              options + QStringList{QStringLiteral("file:") + path});
}

struct Stream
{
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    QString sampleFormat;
    int bitsPerRawSample = 0;
    double duration = -1.0; // the container's
};

inline Stream probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_name,sample_rate,channels,sample_fmt,"
                                  "bits_per_raw_sample"),
                   QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"),
                   QStringLiteral("file:") + path});
    Stream result;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("codec_name"))
            result.codec = value;
        else if (key == QLatin1String("sample_rate"))
            result.sampleRate = value.toInt();
        else if (key == QLatin1String("channels"))
            result.channels = value.toInt();
        else if (key == QLatin1String("sample_fmt"))
            result.sampleFormat = value;
        else if (key == QLatin1String("bits_per_raw_sample"))
            result.bitsPerRawSample = value.toInt();
        else if (key == QLatin1String("duration"))
            result.duration = value.toDouble();
    }
    return result;
}

// The first audio stream decoded whole to raw PCM ("s16le", "s32le", "f32le"); `options` go before the
// output (a rate, a channel layout, a filter).
inline QByteArray decode(const QString& path, const QString& rawFormat, const QStringList& options = {})
{
    return runFfmpeg(QStringList{QStringLiteral("-i"), QStringLiteral("file:") + path, QStringLiteral("-map"),
                                 QStringLiteral("0:a:0")} +
                     options + QStringList{QStringLiteral("-f"), rawFormat, QStringLiteral("-")});
}

// How many samples per channel a full decode of the file gives (of `channels` channels; read from the file
// when 0). The samples are counted as FFmpeg writes them and dropped, so that a long file is never held in
// memory.
inline qint64 decodedFrames(const QString& path, int channels = 0)
{
    if (channels <= 0)
        channels = probe(path).channels;
    if (channels <= 0)
        return -1;
    const QStringList args{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"),     QStringLiteral("-i"),        QStringLiteral("file:") + path,
        QStringLiteral("-map"),         QStringLiteral("0:a:0"),     QStringLiteral("-f"),
        QStringLiteral("s32le"),        QStringLiteral("-")};
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    qint64 bytes = 0;
    while (process.waitForReadyRead(300000))
        bytes += process.readAllStandardOutput().size();
    // Ended, or stuck: neither reading nor ending for minutes.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(0))
        process.kill();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("ffmpeg %s failed: %s", qPrintable(args.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
    bytes += process.readAllStandardOutput().size();
    return bytes / (4 * channels);
}

inline QList<qint16> samples16(const QByteArray& raw)
{
    QList<qint16> result(raw.size() / 2);
    std::memcpy(result.data(), raw.constData(), std::size_t(result.size()) * 2);
    return result;
}

struct JoinRun
{
    PcmJoin::Outcome outcome = PcmJoin::Outcome::Failed;
    QString message;
    QByteArray encoderLog;
    QList<qint64> starts;
    qint64 frames = 0;
    QList<DecodingThread::SourceDamage> damage;
    PcmFormat format;
    QList<std::pair<qint64, qint64>> progress; // (done, total) as reported

    QString describe() const { return message + QStringLiteral("\n") + QString::fromUtf8(encoderLog); }
};

inline QList<AudioFacts> factsOf(const QStringList& sources)
{
    QList<AudioFacts> facts;
    for (const QString& source : sources)
        facts.append(MediaProbe::probe(source));
    return facts;
}

// Runs one join to its end.
inline JoinRun join(const QStringList& sources, const QString& format, const QString& output,
                    const QStringList& extra = {}, const QString& program = ffmpeg(),
                    const QList<AudioFacts>& givenFacts = {}, int timeoutMs = 600000)
{
    PcmJoin engine;
    JoinRun run;
    QObject::connect(&engine, &PcmJoin::progress, [&run](qint64 done, qint64 total) {
        run.progress.append({done, total});
    });
    QSignalSpy finished(&engine, &PcmJoin::finished);
    const QList<AudioFacts> facts = givenFacts.isEmpty() ? factsOf(sources) : givenFacts;
    const OutputFormat* outputFormat = OutputFormats::find(format);
    if (!outputFormat)
        qFatal("no such output format");
    const ReencodeSetup setup = reencodeSetup(program, sources, facts, *outputFormat, output, extra,
                                              QLatin1String(outputFormat->muxer));
    if (!engine.start(setup.encoder, setup.pcm, setup.sources))
        qFatal("the join did not start");
    if (!finished.wait(timeoutMs))
        qFatal("the join did not end");
    run.outcome = finished.constFirst().at(0).value<PcmJoin::Outcome>();
    run.message = finished.constFirst().at(1).toString();
    run.encoderLog = finished.constFirst().at(2).toByteArray();
    run.starts = engine.sourceStarts();
    run.frames = engine.totalFrames();
    run.damage = engine.damage();
    run.format = engine.format();
    return run;
}

} // namespace PcmJoinHarness
