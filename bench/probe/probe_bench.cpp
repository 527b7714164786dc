// Reading 1,000 MP3 files in-process (on worker threads, as the list does) against running ffprobe once per
// file on the same files, measured in one run; target: at least 20 times faster. Then 10,000 rows added to
// the list with a view on screen while they are read: the longest the event loop went without turning, which
// must stay short (the window never stalls).

#include "AudioFixtures.h"
#include "DurationTracker.h"
#include "ProbeBatch.h"
#include "SourceListModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

constexpr int kProbeFiles = 1000;
constexpr int kRows = 10000;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("track-0.mp3"));
    AudioFixtures::makeTone(first, 60, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2);
    QStringList files{first};
    for (int i = 1; i < kRows; ++i) {
        files.append(dir.filePath(QStringLiteral("track-%1.mp3").arg(i)));
        QFile::link(first, files.last()); // the same sound under 10,000 names
    }
    const QStringList probed = files.mid(0, kProbeFiles);

    // In-process, through the same batch the join job uses.
    ProbeBatch batch;
    QElapsedTimer timer;
    qint64 inProcessMs = 0;
    int readable = 0;
    QObject::connect(&batch, &ProbeBatch::finished, &app, [&](const QList<AudioFacts>& facts) {
        inProcessMs = timer.elapsed();
        for (const AudioFacts& f : facts)
            readable += f.readable ? 1 : 0;
        app.quit();
    });
    timer.start();
    batch.start(probed);
    app.exec();

    timer.restart();
    for (const QString& path : probed) {
        QProcess ffprobe;
        ffprobe.setStandardOutputFile(QProcess::nullDevice());
        ffprobe.start(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("format=duration:stream=codec_name,sample_rate,channels,sample_fmt"),
                       path});
        ffprobe.waitForFinished(-1);
    }
    const qint64 ffprobeMs = timer.elapsed();
    std::printf("%d MP3 files: in-process %lld ms (%d readable), ffprobe once per file %lld ms\n",
                kProbeFiles, static_cast<long long>(inProcessMs), readable,
                static_cast<long long>(ffprobeMs));
    std::printf("in-process is %.1f times faster (target: at least 20)\n",
                double(ffprobeMs) / double(qMax<qint64>(inProcessMs, 1)));

    // 10,000 rows added while they are read: how long did the event loop ever wait?
    SourceListModel model;
    DurationTracker tracker(model);
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(800, 600);
    view.show();
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
        if (model.rowCount() == kRows && model.summary().pending == 0)
            app.quit();
    });
    qint64 addingMs = 0;
    timer.restart();
    QTimer::singleShot(0, &app, [&] {
        QElapsedTimer adding;
        adding.start();
        model.appendPaths(files);
        addingMs = adding.elapsed();
        // From here on only the reading goes on; the window must keep turning.
        sinceTick.start();
        ticker.start();
    });
    app.exec();
    std::printf("%d rows added in %lld ms, all read %lld ms later; meanwhile the longest the window waited: "
                "%lld ms\n",
                kRows, static_cast<long long>(addingMs), static_cast<long long>(timer.elapsed() - addingMs),
                static_cast<long long>(longestGap));
    return 0;
}
