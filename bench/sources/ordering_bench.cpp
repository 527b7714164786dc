// The list's batch operations on 100,000 rows, with a view on screen (offscreen platform): "Up" with every
// other row selected, "Top" with a random half selected, removing a random half, dropping a random half onto
// row 0 (target: each at most 50 ms); and adding 100,000 rows in sorted mode against adding them unsorted
// (target: at most 1.5 times).

#include "BenchStats.h"
#include "ListCommands.h"
#include "RecordingShell.h"
#include "RowSelectionModel.h"
#include "ScriptedPrompts.h"
#include "SourceListModel.h"
#include "SourceListView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 5;

QList<SourceRow> makeRows(QRandomGenerator& random)
{
    QList<SourceRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const quint32 n = random.bounded(1000000000u);
        rows.append({QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Track.mp3")
                         .arg(n % 997)
                         .arg(n % 89)
                         .arg(n),
                     QString::number(n)});
    }
    return rows;
}

struct Fixture
{
    Fixture()
    {
        view.setModel(&model);
        view.setSelectionModel(&selection);
        view.resize(800, 600);
        if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
            view.show();
    }

    void fill(const QList<SourceRow>& rows)
    {
        model.clear();
        model.appendRows(rows);
        QCoreApplication::processEvents();
    }

    void select(const std::function<bool(int)>& chosen)
    {
        QItemSelection s;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (chosen(r))
                s.append(selection.rowRange(r, r));
        }
        selection.select(s, QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
    }

    SourceListModel model;
    RowSelectionModel selection{&model};
    SourceListView view;
    ScriptedPrompts prompts;
    RecordingShell shell;
    ListCommands commands{model, selection, prompts, shell};
};

// Times `action` (and the repaint it causes) after `prepare`, over several rounds.
double timeIt(Fixture& f, const std::function<void()>& prepare, const std::function<void()>& action)
{
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        action();
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    Q_UNUSED(f);
    return BenchStats::median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QRandomGenerator random(20261215);
    const QList<SourceRow> rows = makeRows(random);
    Fixture f;

    std::vector<bool> randomHalf(kRows);
    auto reshuffle = [&] {
        for (int r = 0; r < kRows; ++r)
            randomHalf[r] = random.bounded(2) == 1;
    };

    const bool onlyUp = argc > 1 && qstrcmp(argv[1], "up") == 0;
    const double up = timeIt(
        f,
        [&] {
            f.fill(rows);
            f.select([](int r) { return r % 2 == 1; });
        },
        [&] { f.commands.moveUp(); });
    if (onlyUp) {
        std::printf("Up: %.1f ms\n", up);
        return 0;
    }
    const double top = timeIt(
        f,
        [&] {
            f.fill(rows);
            reshuffle();
            f.select([&](int r) { return randomHalf[r]; });
        },
        [&] { f.commands.moveToTop(); });
    const double remove = timeIt(
        f,
        [&] {
            f.fill(rows);
            reshuffle();
            f.select([&](int r) { return randomHalf[r]; });
        },
        [&] { f.commands.removeSelected(); });
    const double drop = timeIt(
        f,
        [&] {
            f.fill(rows);
            reshuffle();
            randomHalf[0] = false;
            f.select([&](int r) { return randomHalf[r]; });
        },
        [&] { f.commands.moveSelectedBefore(0); });

    std::printf("on %d rows, with a view (median of %d):\n", kRows, kRounds);
    std::printf("  Up, every other row selected:      %6.1f ms (target: at most 50)\n", up);
    std::printf("  Top, a random half selected:       %6.1f ms (target: at most 50)\n", top);
    std::printf("  Remove a random half:              %6.1f ms (target: at most 50)\n", remove);
    std::printf("  Drop a random half onto row 0:     %6.1f ms (target: at most 50)\n", drop);

    // Adding: real files, as a folder scan delivers them, in one batch; each row's size comes from its
    // directory entry.
    QTemporaryDir tree;
    QStringList paths;
    for (int d = 0; d < 100; ++d) {
        const QString folder = tree.filePath(QStringLiteral("Artist %1").arg(random.bounded(100000)));
        QDir().mkpath(folder);
        for (int i = 0; i < kRows / 100; ++i) {
            paths.append(folder + QStringLiteral("/%1 - Track.mp3").arg(random.bounded(1000000000u)));
            QFile file(paths.last());
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create the files");
        }
    }
    // The two take turns, each shown in the view while it is filled, and the ratio is the median of the
    // rounds' ratios. Measured one after the other, each saw a state of the memory allocator of its own, and
    // this machine changes speed now and then, so that the ratio swung between 0.9 and 1.7 from run to run.
    f.model.clear();
    SourceListModel sortedModel;
    sortedModel.sortBy(SourceListModel::FileColumn);
    std::vector<double> unsortedMs;
    std::vector<double> sortedMs;
    for (int i = 0; i < kRounds; ++i) {
        for (SourceListModel* model : {&f.model, &sortedModel}) {
            f.view.setModel(model);
            model->clear();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            model->appendPaths(paths);
            QCoreApplication::processEvents();
            (model == &sortedModel ? sortedMs : unsortedMs).push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::vector<double> ratios;
    for (int i = 0; i < kRounds; ++i)
        ratios.push_back(sortedMs[i] / unsortedMs[i]);
    std::printf("  Add %d rows unsorted:          %6.1f ms\n", kRows, BenchStats::median(unsortedMs));
    std::printf("  Add %d rows in sorted mode:    %6.1f ms, ratio %.2f (target: at most 1.50)\n", kRows,
                BenchStats::median(sortedMs), BenchStats::median(ratios));
    return 0;
}
