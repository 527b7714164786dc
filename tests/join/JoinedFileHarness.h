#pragma once

#include "JoinRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QtEndian>

// Making sources with FFmpeg, joining them as the program does, and reading the joined file back with ffprobe
// and a full decode.
namespace JoinedFileHarness {

struct Run
{
    bool ok = false;
    QByteArray output; // standard output
    QString errors;    // standard error, or why the program did not run
};

// Runs `program` with `args`, writing `input` to its standard input (then closing it).
inline Run run(const QString& program, const QStringList& args, const QByteArray& input = {},
               int timeoutMs = 300000)
{
    Run result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(30000)) {
        result.errors = process.errorString();
        return result;
    }
    // Written in pieces as the pipe takes them, so that a large input never waits on a full output pipe.
    qint64 written = 0;
    while (written < input.size()) {
        written +=
            process.write(input.constData() + written, std::min<qint64>(input.size() - written, 1 << 20));
        while (process.bytesToWrite() > 0)
            process.waitForBytesWritten(timeoutMs);
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("timed out");
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

inline Run ffmpeg(const QStringList& args, const QByteArray& input = {})
{
    return run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"), QStringLiteral("error")} +
                   args,
               input);
}

// A source: a tone for the first `toneShare` of it, silence after, so that where the next file's tone begins
// can be found in a joined decoding. `tags` are key=value; `cover` is a picture file to attach, or empty.
inline Run makeSource(const QString& path, double seconds, int frequency, const QStringList& codecArgs,
                      int sampleRate, const QStringList& tags = {}, const QString& cover = {},
                      double toneShare = 0.6)
{
    QStringList args{QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3,apad=whole_dur=%4")
                         .arg(frequency)
                         .arg(sampleRate)
                         .arg(seconds * toneShare)
                         .arg(seconds)};
    if (!cover.isEmpty()) {
        args << QStringLiteral("-i") << cover << QStringLiteral("-map") << QStringLiteral("0:a")
             << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v")
             << QStringLiteral("copy") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
    }
    args << QStringLiteral("-ac") << QStringLiteral("2");
    args += codecArgs;
    for (const QString& tag : tags)
        args << QStringLiteral("-metadata") << tag;
    args << path;
    return ffmpeg(args);
}

// The file decoded to interleaved signed 16-bit samples.
inline QByteArray decode(const QString& path, int sampleRate, int channels)
{
    return ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                   QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                   QString::number(sampleRate), QStringLiteral("-ac"), QString::number(channels),
                   QStringLiteral("-")})
        .output;
}

// The first sample after `from` (of mono 16-bit audio) louder than the silence of a decoded lossy file.
inline qint64 firstSound(const QByteArray& mono, qint64 from, int threshold = 100)
{
    const qint64 count = mono.size() / 2;
    for (qint64 i = std::max<qint64>(from, 0); i < count; ++i) {
        if (std::abs(int(qFromLittleEndian<qint16>(mono.constData() + 2 * i))) > threshold)
            return i;
    }
    return -1;
}

inline QJsonObject probe(const QString& path)
{
    const Run r = run(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                       QStringLiteral("-show_streams"), QStringLiteral("-show_format"), QStringLiteral("-of"),
                       QStringLiteral("json"), path});
    return QJsonDocument::fromJson(r.output).object();
}

// The tags as read back: the container's and the audio stream's together, keys in lower case.
inline QMap<QString, QString> tagsRead(const QJsonObject& probed)
{
    QMap<QString, QString> result;
    auto take = [&result](const QJsonObject& tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it)
            result.insert(it.key().toLower(), it.value().toString());
    };
    take(probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
            take(stream.toObject().value(QStringLiteral("tags")).toObject());
    }
    return result;
}

struct ChapterRead
{
    QString title;
    double start = 0; // seconds
};

inline QList<ChapterRead> chaptersOf(const QJsonObject& probed)
{
    QList<ChapterRead> result;
    for (const QJsonValue& value : probed.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject chapter = value.toObject();
        result.append(
            {chapter.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
             chapter.value(QStringLiteral("start_time")).toString().toDouble()});
    }
    return result;
}

// Joins `sources` into `output` as the program does, and tells how it ended.
inline JoinOutcome join(const QStringList& sources, const QString& output, const JoinOptions& options,
                        const QString& listFolder)
{
    JoinRequest request;
    request.sources = sources;
    request.output = output;
    request.options = options;
    request.listFolder = listFolder;
    JoinRun run(QCoreApplication::applicationDirPath());
    QSignalSpy finished(&run, &JoinRun::finished);
    run.start(request);
    if (!finished.wait(600000))
        return JoinOutcome::failed(QStringLiteral("the join did not end"), {});
    return finished.constFirst().constFirst().value<JoinOutcome>();
}

} // namespace JoinedFileHarness
