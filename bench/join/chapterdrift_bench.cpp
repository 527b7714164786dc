// How far the chapters of a 300-file audiobook drift from the audio they name, joined as the program joins:
// AAC (M4A) sources by stream copy into an M4B, and VBR MP3 sources re-encoded into an .m4b. Each source is
// a tone followed by silence, so that where the last one's audio really begins can be found in a full
// decoding of the joined file. Target: the last chapter within 50 ms of its audio.
//
//   bench_chapterdrift [FILES]

#include "JoinedFileHarness.h"
#include "OutputFormatByName.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace JoinedFileHarness;

namespace {

constexpr int kRate = 44100;
constexpr double kTargetMs = 50;

// Lengths that do not line up with any codec's frames.
double lengthOf(int i)
{
    return 0.6 + (i * 37 % 50) / 50.0;
}

QStringList makeSources(const QString& folder, int count, const QString& extension,
                        const QStringList& codecArgs)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("%1/part %2.%3").arg(folder).arg(i, 3, 10, QLatin1Char('0')).arg(extension);
        const Run made =
            makeSource(path, lengthOf(i), 400 + 70 * (i % 9), codecArgs, kRate,
                       {QStringLiteral("title=Part %1").arg(i + 1), QStringLiteral("album=Book")});
        if (!made.ok)
            qFatal("cannot make %s: %s", qPrintable(path), qPrintable(made.errors));
        paths << path;
    }
    return paths;
}

// Joins the sources into an audiobook and prints where its last chapter begins against its audio.
bool measure(const char* what, const QStringList& sources, bool reencode, const QString& folder, int count)
{
    const QString output = folder + QStringLiteral("/joined.m4b");
    const JoinOutcome outcome = join(sources, output, {reencode, outputFormat("M4B"), true}, folder);
    if (outcome.kind != JoinOutcome::Kind::Joined)
        qFatal("%s: the join failed: %s", what, qPrintable(outcome.message));
    const QList<ChapterRead> chapters = chaptersOf(probe(output));
    if (chapters.size() != count)
        qFatal("%s: %lld chapters for %d files", what, qlonglong(chapters.size()), count);
    const double chapter = chapters.last().start;
    const qint64 sound = firstSound(decode(output, kRate, 1), qint64((chapter - 0.25) * kRate));
    const double offMs = (chapter - double(sound) / kRate) * 1000;
    const bool met = sound >= 0 && std::abs(offMs) <= kTargetMs;
    std::printf("%s, %d files: last chapter at %.4f s, off its audio by %.1f ms (target %.0f ms): %s\n", what,
                count, chapter, offMs, kTargetMs, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    QTemporaryDir copies;
    QTemporaryDir encodes;
    if (!copies.isValid() || !encodes.isValid() || count < 2)
        qFatal("usage: bench_chapterdrift [FILES], with a writable temporary folder");
    bool met = measure("AAC stream copy into .m4b",
                       makeSources(copies.path(), count, QStringLiteral("m4a"),
                                   {QStringLiteral("-c:a"), QStringLiteral("aac")}),
                       false, copies.path(), count);
    met &= measure("VBR MP3 re-encoded into .m4b",
                   makeSources(encodes.path(), count, QStringLiteral("mp3"),
                               {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"),
                                QStringLiteral("2")}),
                   true, encodes.path(), count);
    return met ? 0 : 1;
}
