// Scanning and adding a tree of 100,000 entries (half of them media files) against
// `find DIR -type f -printf '%s\n'` on the same tree, measured in one run. Target: at most 2 times find's
// time.

#include "FolderScanner.h"
#include "SourceListModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 99; // 1,000 folders + 99,000 files = 100,000 entries
// An odd count, so median() lands on the true middle: of 7 sorted values it takes index 3.
constexpr int kRounds = 7;

// The running index d * 99 + f decides the kind of file, and 99 is odd, so the alternation carries
// on across folders: folder 0 begins with an mp3, folder 1 (index 99) with a txt. Over indexes 0
// to 98,999 that gives 49,500 media files.
void makeTree(const QString& root)
{
    int media = 0;
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = QStringLiteral("%1/album %2").arg(root).arg(d, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            // Every other entry of the whole tree is a media file.
            const bool isMedia = (d * kFilesPerFolder + f) % 2 == 0;
            media += isMedia ? 1 : 0;
            QFile file(QStringLiteral("%1/track %2.%3")
                           .arg(folder)
                           .arg(f)
                           .arg(QLatin1String(isMedia ? "mp3" : "txt")));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create the tree");
            file.write("x", f % 7);
        }
    }
    std::printf("tree: %d folders, %d files, %d media files\n", kFolders, kFolders * kFilesPerFolder, media);
}

// The time includes starting the process and waiting for its exit. Its output goes to the null
// device, so reading a pipe here adds nothing to the figure.
double findSeconds(const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    // No shell is involved, so the path needs no quoting. Asking for the size makes find look up
    // each file's metadata and not only its name.
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-printf"), QStringLiteral("%s\n")});
    // -1 lifts QProcess's default limit of 30 seconds.
    find.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

// Every call fills a new model, attached to the view before the clock starts and deleted after it
// stops, so neither setup nor teardown is counted.
double scanAndAddSeconds(const QString& root, QTreeView& view, qsizetype* rows)
{
    auto* model = new SourceListModel({}, &view);
    view.setModel(model);
    QElapsedTimer timer;
    timer.start();
    QStringList found;
    FolderScanner::scanFolder(root, found);
    model->appendPaths(found);
    // Inside the timed part, so that events the new rows have queued for the view count too.
    QCoreApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *rows = model->rowCount();
    // Detach first, so that the view lets go of the model before it is deleted.
    view.setModel(nullptr);
    delete model;
    return seconds;
}

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    makeTree(dir.path());

    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(800, 600);
    view.show();

    std::vector<double> find;
    std::vector<double> ours;
    qsizetype rows = 0;
    // Warm the page cache once, then alternate so both see the same conditions.
    findSeconds(dir.path());
    for (int i = 0; i < kRounds; ++i) {
        find.push_back(findSeconds(dir.path()));
        ours.push_back(scanAndAddSeconds(dir.path(), view, &rows));
    }
    const double f = median(find);
    const double o = median(ours);
    std::printf("rows added: %lld\n", static_cast<long long>(rows));
    std::printf("find -type f -printf '%%s\\n': %.1f ms (median of %d)\n", f * 1000, kRounds);
    std::printf("scan and add:                %.1f ms (median of %d)\n", o * 1000, kRounds);
    // A ratio of the two medians, not a median of per-round ratios: 0.2 s for find and 0.3 s here
    // give 1.50.
    std::printf("ratio: %.2f (target: at most 2.00)\n", o / f);
    return 0;
}
