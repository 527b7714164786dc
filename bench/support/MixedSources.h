#pragma once

#include "MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

// The engine's benchmark sources: 300 (or `count`) mixed files (MP3, OGG, WAV, FLAC; 10 to 60 s each, stereo,
// 44.1 kHz and every third at 48 kHz), made of twenty-four recordings under many names, in `folder`.
namespace MixedSources {

inline void runFfmpeg(const QStringList& arguments, bool toNull = false)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (toNull)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                      arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("ffmpeg %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
}

struct Sources
{
    QStringList paths;
    QList<AudioFacts> facts;
    double seconds = 0;
};

// The first source is at 48 kHz, so that FFmpeg's concat filter (which takes the first source's rate)
// writes the same rate as the join. `levels` gives each recording a level of its own (for levelling).
inline Sources make(const QDir& folder, int count, bool levels = false)
{
    struct Kind
    {
        const char* extension;
        const char* codec;
    };
    const Kind kinds[] = {
        {"mp3", "libmp3lame"}, {"ogg", "libvorbis"}, {"wav", "pcm_s16le"}, {"flac", "flac"}};
    QStringList originals;
    std::printf("making the sources...\n");
    std::fflush(stdout);
    for (int length = 10, n = 0; length <= 60; length += 10) {
        for (const Kind& kind : kinds) {
            const int rate = n++ % 3 == 0 ? 48000 : 44100;
            const QString file = folder.filePath(
                QStringLiteral("original-%1-%2.%3").arg(length).arg(rate).arg(QLatin1String(kind.extension)));
            // From about -14 to -34 LUFS when asked for levels, else all alike.
            const double amplitude = levels ? 0.5 / (1 + (n * 7) % 10) : 0.25;
            runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("anoisesrc=color=pink:amplitude=%1:duration=%2:sample_rate=%3:seed=%4")
                           .arg(amplitude)
                           .arg(length)
                           .arg(rate)
                           .arg(n),
                       QStringLiteral("-af"), QStringLiteral("highpass=f=40,lowpass=f=12000"),
                       QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                       QLatin1String(kind.codec), file});
            originals.append(file);
        }
    }
    Sources sources;
    for (int i = 0; i < count; ++i) {
        const qsizetype original = (i * 11) % originals.size(); // 0 is a 48 kHz MP3
        const QString name = folder.filePath(QStringLiteral("source %1.%2")
                                                 .arg(i, 3, 10, QLatin1Char('0'))
                                                 .arg(QFileInfo(originals[original]).suffix()));
        if (::link(QFile::encodeName(originals[original]).constData(), QFile::encodeName(name).constData()) !=
            0)
            qFatal("cannot link %s", qPrintable(name));
        sources.paths.append(name);
        sources.facts.append(MediaProbe::probe(name));
        sources.seconds += sources.facts.constLast().durationSeconds;
    }
    return sources;
}

} // namespace MixedSources
