/*
 * Checks the durations, formats and problem marks that source list rows get after their files have
 * been read. The sound files are made once, before the first test, and the tests share them
 * without changing them. Adding a file gives a row at once and its details come later, so the
 * tests wait for a text or for the count of pending rows before they compare the rest. Two tests
 * go through the whole window; the sorting test joins a model, a tracker and the list actions by
 * hand.
 */
#include "AudioFixtures.h"
#include "DurationTracker.h"
#include "ListCommands.h"
#include "MainWindow.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "WindowTestBase.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// Durations and formats fill in as the files are read, without anyone waiting for them.
class TestDurations final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    // Reads the displayed texts in the model's present row order, so one comparison checks both
    // the wording and the sorting.
    QStringList durations(const SourceListModel& model) const
    {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts.append(model.index(r, SourceListModel::DurationColumn).data().toString());
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The low sample rate keeps a long file cheap to make: 600 seconds at 8000 samples a
        // second are 4.8 million samples, against about 26 million at 44100.
        AudioFixtures::makeTone(file(QStringLiteral("ten minutes.flac")), 600,
                                {QStringLiteral("-c:a"), QStringLiteral("flac")}, 8000);
        // Nine minutes beside ten minutes is the pair that tells numeric sorting from text
        // sorting, where "10:00" would come before "9:00".
        AudioFixtures::makeTone(file(QStringLiteral("nine minutes.flac")), 540,
                                {QStringLiteral("-c:a"), QStringLiteral("flac")}, 8000);
        AudioFixtures::makeTone(file(QStringLiteral("half a minute.mp3")), 30,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(file(QStringLiteral("short.flac")), 2, {});
        AudioFixtures::makeTone(file(QStringLiteral("short.m4a")), 3,
                                {QStringLiteral("-c:a"), QStringLiteral("aac")});
        // Plain text under an .mp3 name: the extension is accepted, but there is no audio to open.
        // The text reaches the disk at the latest when the QFile is destroyed at the end of this
        // function.
        QFile broken(file(QStringLiteral("broken.mp3")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no audio here");
        // Bit rate, sample rate and channels are all given here because the Format column is later
        // compared with exactly these values.
        AudioFixtures::makeTone(file(QStringLiteral("128k.mp3")), 1,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                 QStringLiteral("128k")},
                                44100, 2);
        AudioFixtures::makeTone(file(QStringLiteral("stereo.flac")), 1, {}, 48000, 2);
        AudioFixtures::makeTone(file(QStringLiteral("mono.opus")), 1,
                                {QStringLiteral("-c:a"), QStringLiteral("libopus")}, 48000, 1);
        // The helper's result must not be empty; the file it writes gets past the opening and
        // fails only when it is decoded.
        QVERIFY(!AudioFixtures::writeNoiseTakenForMp3(file(QStringLiteral("noise.mp3"))).isEmpty());
        // Opening for writing creates the file, and nothing is written, so it stays at zero bytes.
        QFile empty(file(QStringLiteral("empty.mp3")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    void windowShowsDurationsAndTheirTotal()
    {
        const auto context = makeContext();
        MainWindow form(*context);
        const QLabel* summary = form.ui().summaryLabel;
        QCOMPARE(summary->text(), QStringLiteral("0 files \u00b7 0:00"));

        form.listActions().addFile(file(QStringLiteral("short.flac")));
        form.listActions().addFile(file(QStringLiteral("half a minute.mp3")));
        form.listActions().addFile(file(QStringLiteral("broken.mp3")));
        // The rows are there at once; their durations follow.
        QCOMPARE(form.sourceList().rowCount(), 3);
        // 2 and 30 seconds make 0:32. The broken file adds no time, but it counts among the 3
        // files and is named as unreadable.
        QTRY_COMPARE(summary->text(), QStringLiteral("3 files \u00b7 0:32 \u00b7 1 unreadable"));
        QCOMPARE(durations(form.sourceList()),
                 (QStringList{QStringLiteral("0:02"), QStringLiteral("0:30"), QStringLiteral("Unreadable")}));
        QVERIFY(form.sourceList()
                    .index(2, SourceListModel::DurationColumn)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QLatin1String("This file cannot be read")));

        form.listActions().addFile(file(QStringLiteral("short.m4a")));
        // 32 seconds and the 3 of short.m4a make 0:35.
        QTRY_COMPARE(summary->text(), QStringLiteral("4 files \u00b7 0:35 \u00b7 1 unreadable"));

        // One index together with the Rows flag selects the whole of row 1, the MP3 of 30 seconds.
        form.ui().sourceView->selectionModel()->select(
            form.sourceList().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.listCommands().removeSelected();
        // 35 less 30 leaves 0:05. This is compared without waiting: removing a row has to correct
        // the total at once, as clearing does below.
        QCOMPARE(summary->text(), QStringLiteral("3 files \u00b7 0:05 \u00b7 1 unreadable"));
        form.listCommands().clear();
        QCOMPARE(summary->text(), QStringLiteral("0 files \u00b7 0:00"));
    }

    // The Format column says what each file holds; a file that cannot be joined is marked as soon as it is
    // read, with an icon of its own and the reason in its tooltip.
    void formatColumnAndMarkedRows_data()
    {
        // Qt Test calls this after initTestCase(), so the rows can be worked out from the files
        // made there.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("problem"); // the tooltip's line under the path; empty for a good file
        QTest::newRow("MP3") << "128k.mp3"
                             << "MP3 \u00b7 44.1 kHz \u00b7 stereo \u00b7 128 kbps"
                             << "";
        QTest::newRow("FLAC") << "stereo.flac"
                              << "FLAC \u00b7 48 kHz \u00b7 stereo \u00b7 16-bit"
                              << "";
        // Ogg tells no rate of its stream: the file's, from its size and length, stands for it.
        const qint64 opusRate = AudioFixtures::probe(file(QStringLiteral("mono.opus"))).fileBitRate;
        // Adding 500 before the division rounds to the nearest kbps instead of down: 63500 gives
        // 64, and 63499 gives 63.
        QTest::newRow("Opus")
            << "mono.opus"
            << QStringLiteral("Opus \u00b7 48 kHz \u00b7 mono \u00b7 %1 kbps").arg((opusRate + 500) / 1000)
            << "";
        // The expected reason comes from FFmpeg's first error line: all that follows the first
        // "]", trimmed. A line "[mp3 @ 0x1] Header missing" would give "Header missing". With no
        // error lines, value(0) gives an empty text and no access out of range.
        QTest::newRow("noise taken for MP3")
            << "noise.mp3"
            << "Cannot be decoded"
            << QStringLiteral("The audio of this file cannot be decoded: %1")
                   .arg(AudioFixtures::decodingErrors(file(QStringLiteral("noise.mp3")))
                            .value(0)
                            .section(QLatin1Char(']'), 1)
                            .trimmed());
        QTest::newRow("empty") << "empty.mp3"
                               << "Cannot be read"
                               << "This file cannot be read: the file is empty";
        // FFmpeg's program ends what it says of a file it cannot open with the reason.
        const QStringList cannotOpen = AudioFixtures::decodingErrors(file(QStringLiteral("broken.mp3")));
        // Here the last error line counts, and of it the part after the last ": ". A line "x.mp3:
        // Invalid data" would give "Invalid data". For an empty list the index is -1, for which
        // value() returns an empty text.
        QTest::newRow("text")
            << "broken.mp3"
            << "Cannot be read"
            << QStringLiteral("This file cannot be read: %1")
                   .arg(cannotOpen.value(cannotOpen.size() - 1).section(QStringLiteral(": "), -1));
    }

    void formatColumnAndMarkedRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, problem);
        const auto context = makeContext();
        MainWindow form(*context);
        // A file known to be good goes in first: row 0 supplies the icon that row 1 is compared
        // with.
        form.listActions().addFile(file(QStringLiteral("short.flac")));
        form.listActions().addFile(file(name));
        const SourceListModel& model = form.sourceList();
        // The Format text is the sign that row 1 has been read; the checks after it do not wait
        // any more.
        QTRY_COMPARE(model.index(1, SourceListModel::FormatColumn).data().toString(), format);

        const QString tooltip = model.index(1, SourceListModel::FileColumn).data(Qt::ToolTipRole).toString();
        const QIcon icon =
            model.index(1, SourceListModel::FileColumn).data(Qt::DecorationRole).value<QIcon>();
        const QIcon goodIcon =
            model.index(0, SourceListModel::FileColumn).data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(model.problemAt(1).isProblem(), !problem.isEmpty());
        if (problem.isEmpty()) {
            // A good file's tooltip is its path and nothing else.
            QCOMPARE(tooltip, file(name));
            // QIcon has no comparison operator, but copies of one icon share a cache key.
            QCOMPARE(icon.cacheKey(), goodIcon.cacheKey());
        } else {
            QCOMPARE(tooltip, file(name) + QLatin1Char('\n') + problem);
            QCOMPARE(model.index(1, SourceListModel::FormatColumn).data(Qt::ToolTipRole).toString(), problem);
            // Needed beside the next check, because a missing icon would also have a key different
            // from the good one.
            QVERIFY(!icon.isNull());
            QVERIFY(icon.cacheKey() != goodIcon.cacheKey());
        }
    }

    void sortingByDurationIsNumeric()
    {
        // The tracker and the actions both work on this model, so it is declared first and thereby
        // destroyed last.
        SourceListModel model;
        DurationTracker tracker(model);
        ScriptedPrompts prompts;
        SourceListActions actions(model, prompts);
        actions.addFile(file(QStringLiteral("ten minutes.flac")));
        actions.addFile(file(QStringLiteral("half a minute.mp3")));
        actions.addFile(file(QStringLiteral("nine minutes.flac")));
        QTRY_VERIFY(model.summary().pending == 0);
        // The order is compared right after this without waiting, so the tracker is flushed first.
        // The same pair of steps follows each round of added files.
        tracker.flush();

        // The first sort is ascending: 30, 540 and 600 seconds. Sorted as text, "10:00" would
        // stand between the other two.
        model.sortBy(SourceListModel::DurationColumn);
        QCOMPARE(durations(model),
                 (QStringList{QStringLiteral("0:30"), QStringLiteral("9:00"), QStringLiteral("10:00")}));
        // Sorting by the same column again reverses the order.
        model.sortBy(SourceListModel::DurationColumn);
        QCOMPARE(durations(model),
                 (QStringList{QStringLiteral("10:00"), QStringLiteral("9:00"), QStringLiteral("0:30")}));

        // While sorted by duration, a new row goes where its duration belongs once it is known.
        actions.addFile(file(QStringLiteral("short.flac")));
        // The order is still descending, so the 2 seconds of short.flac belong after the 0:30, and
        // the file with no duration comes last.
        actions.addFile(file(QStringLiteral("broken.mp3")));
        QTRY_VERIFY(model.summary().pending == 0);
        tracker.flush();
        QCOMPARE(durations(model),
                 (QStringList{QStringLiteral("10:00"), QStringLiteral("9:00"), QStringLiteral("0:30"),
                              QStringLiteral("0:02"), QStringLiteral("Unreadable")}));

        // The text columns keep comparing text.
        model.sortBy(SourceListModel::FileColumn);
        // Changing the column starts ascending again although the durations were descending:
        // broken.mp3 is first and "ten minutes.flac" last.
        QCOMPARE(model.row(0).path, file(QStringLiteral("broken.mp3")));
        QCOMPARE(model.row(model.rowCount() - 1).path, file(QStringLiteral("ten minutes.flac")));
    }
};

QTEST_MAIN(TestDurations)
#include "tst_durations.moc"
