#include "AudioFixtures.h"
#include "ChildProcesses.h"
#include "FfmpegStub.h"
#include "JoinJob.h"
#include "LeasedFile.h"
#include "MainWindow.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "WindowTestBase.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

// The main window while a join runs: busy but responsive, one job at a time, and a way out that leaves
// nothing half-written behind.
class TestMainWindowJoin final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    QString output() const { return m_files.filePath(QStringLiteral("joined.mp3")); }
    // The join's own list files in the data folder (the program's folder here).
    QStringList listFiles() const
    {
        return QDir(m_program.path()).entryList({QStringLiteral("join-*.txt")}, QDir::Files);
    }
    // The hidden files beside the output that a join writes into; the output is untouched until the end.
    QFileInfoList parts() const
    {
        return QDir(m_files.path())
            .entryInfoList({QStringLiteral(".joined.mp3.*.part")}, QDir::Files | QDir::Hidden);
    }
    bool writing() const
    {
        const QFileInfoList written = parts();
        return std::any_of(written.cbegin(), written.cend(),
                           [](const QFileInfo& part) { return part.size() > 0; });
    }

    void installStub(const QByteArray& body) { FfmpegStub::install(m_program.path(), body); }
    int stubRuns() const { return FfmpegStub::runs(m_program.path()); }

    void startJoin()
    {
        m_form->listActions().addFile(m_files.filePath(QStringLiteral("a.mp3")));
        m_form->listActions().addFile(m_files.filePath(QStringLiteral("b.mp3")));
        m_prompts.saveAnswers.enqueue(m_files.filePath(QStringLiteral("joined")));
        QTest::mouseClick(m_form->ui().saveAsButton, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        for (const char* name : {"a.mp3", "b.mp3"})
            AudioFixtures::makeTone(m_files.filePath(QLatin1String(name)), 1.0,
                                    {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(m_files.filePath(QStringLiteral("held.wav")), 1.0);
    }

    void init()
    {
        FfmpegStub::remove(m_program.path());
        QFile::remove(output());
        // Each test starts from the defaults (a ticked "Re-encode" would be restored).
        QFile::remove(m_program.filePath(QStringLiteral("settings.ini")));
        clearRecords();
        openWindow().show();
    }

    void cleanup() { closeWindow(); }

    void aFinishedJoinSaysCompleted()
    {
        QVERIFY(!m_form->ui().showOutputButton->isVisible());
        startJoin(); // the real FFmpeg
        // The file's name and length, and after them what a copy of MP3 files adds at the join.
        QTRY_VERIFY2(m_form->statusText().startsWith(
                         QLatin1String("Completed: joined.mp3 (0:02). Stream copy adds about ")),
                     qPrintable(m_form->statusText()));
        QCOMPARE(m_shell.beeps(), 1);
        // The file is one click away, and the next Save As opens beside it.
        QVERIFY(m_form->ui().showOutputButton->isVisible());
        QTest::mouseClick(m_form->ui().showOutputButton, Qt::LeftButton);
        const auto shown = m_shell.callsOf(QStringLiteral("showInFileManager"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].target, output());
        QCOMPARE(
            m_context->settings.readString(QStringLiteral("Settings"), QStringLiteral("LastOutputFolder")),
            m_files.path());
        QVERIFY(m_form->ui().saveAsButton->isEnabled());
        QVERIFY(!m_form->ui().progressBar->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(QFile::exists(output()));
        QVERIFY(listFiles().isEmpty());
    }

    // The buttons of the problems' box act on the list and go on: the check runs again and, the problems
    // gone, the save dialog opens.
    void theProblemsBoxActs_data()
    {
        QTest::addColumn<QStringList>("names"); // the list's rows
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("left"); // the rows left
        QTest::addColumn<bool>("reencode");    // the box ticked afterwards
        const QString a = QStringLiteral("a.mp3");
        const QString b = QStringLiteral("b.mp3");
        const QString empty = QStringLiteral("empty.mp3");
        const QString low = QStringLiteral("low.mp3");
        QTest::newRow("Remove These Files")
            << QStringList{a, empty, b, empty, low} << JoinJob::removeCaption() << QStringList{a, b} << false;
        QTest::newRow("Tick Re-encode")
            << QStringList{a, b, low} << JoinJob::reencodeCaption() << QStringList{a, b, low} << true;
    }

    void theProblemsBoxActs()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, button);
        QFETCH(QStringList, left);
        QFETCH(bool, reencode);
        QFile empty(file(QStringLiteral("empty.mp3")));
        QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        empty.close();
        if (!QFile::exists(file(QStringLiteral("low.mp3"))))
            AudioFixtures::makeTone(file(QStringLiteral("low.mp3")), 1.0,
                                    {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 22050);
        for (const QString& name : std::as_const(names))
            m_form->listActions().addFile(file(name));
        m_prompts.choiceAnswers.enqueue(button);
        QTest::mouseClick(m_form->ui().saveAsButton, Qt::LeftButton);
        QTRY_VERIFY(!m_prompts.ofKind(QStringLiteral("save")).isEmpty() && !m_form->joinJob().isRunning());
        QCOMPARE(m_prompts.ofKind(QStringLiteral("choice")).size(), 1);
        QStringList rows;
        for (const QString& path : m_form->sourceList().paths())
            rows.append(QFileInfo(path).fileName());
        QCOMPARE(rows, left);
        QCOMPARE(m_form->ui().reencodeBox->isChecked(), reencode);
        QCOMPARE(stubRuns(), 0);
    }

    // A levelled join says what it did, and the list shows what it measured; so does Measure Loudness.
    void levelledJoinReportsAndFillsTheLoudnessColumn()
    {
        // On its mark: the box is wider than its text, and a click beside the text does nothing.
        // The choice is saved in the program folder, which the next tests' windows share.
        const auto forget =
            qScopeGuard([this] { QFile::remove(m_program.filePath(QStringLiteral("settings.ini"))); });
        QCheckBox* levelling = m_form->ui().loudnessBox;
        QTest::mouseClick(levelling, Qt::LeftButton, {}, QPoint(6, levelling->height() / 2));
        QVERIFY(levelling->isChecked());
        startJoin();
        QTRY_VERIFY_WITH_TIMEOUT(m_form->statusText().startsWith(QLatin1String("Completed")), 60000);
        // "Completed: NAME (0:02). Levelled ..."
        QVERIFY2(m_form->statusText().contains(QStringLiteral("). Levelled 2 files to \u221218 LUFS")),
                 qPrintable(m_form->statusText()));
        const SourceListModel& list = m_form->sourceList();
        for (int row = 0; row < 2; ++row) {
            const QString shown = list.index(row, SourceListModel::LoudnessColumn).data().toString();
            QVERIFY2(shown.endsWith(QLatin1String(" LUFS")) && shown.startsWith(QStringLiteral("\u2212")),
                     qPrintable(shown));
        }
    }

    void measureLoudnessFromTheListMenu()
    {
        m_form->listActions().addFile(m_files.filePath(QStringLiteral("a.mp3")));
        const SourceListModel& list = m_form->sourceList();
        QTRY_VERIFY(list.row(0).probe == SourceRow::Probe::Done);
        QVERIFY(list.index(0, SourceListModel::LoudnessColumn).data().toString().isEmpty());
        m_form->ui().measureLoudnessAction->trigger();
        QTRY_COMPARE(m_form->statusText(), QStringLiteral("Measured the loudness of 1 file."));
        // As FFmpeg's own ebur128 filter reads the file.
        const double expected =
            AudioFixtures::measureEbu(m_files.filePath(QStringLiteral("a.mp3"))).integrated;
        const QString shown = list.index(0, SourceListModel::LoudnessColumn).data().toString();
        QVERIFY2(shown.startsWith(QStringLiteral("\u2212")) && shown.endsWith(QLatin1String(" LUFS")),
                 qPrintable(shown));
        const double lufs = -shown.mid(1, shown.size() - 6).toDouble();
        QVERIFY2(std::abs(lufs - expected) < 0.15, qPrintable(shown));
    }

    // A join that ends while the user looks elsewhere is told by a desktop notification, before any box.
    void anEndingIsNotifiedOnlyWhenTheWindowIsNotActive_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<QByteArray>("ffmpeg"); // a stub's script; empty: the real FFmpeg
        QTest::addColumn<QString>("summary");   // of the notification; empty: none
        QTest::newRow("joined, window active") << true << QByteArray() << QString();
        QTest::newRow("joined, window not active") << false << QByteArray() << QStringLiteral("Files joined");
        QTest::newRow("failed, window not active") << false << QByteArray("echo broken >&2\nexit 1\n")
                                                   << QStringLiteral("The files were not joined");
    }

    void anEndingIsNotifiedOnlyWhenTheWindowIsNotActive()
    {
        QFETCH(bool, windowActive);
        QFETCH(QByteArray, ffmpeg);
        QFETCH(QString, summary);
        if (!ffmpeg.isEmpty())
            installStub(ffmpeg);
        QWidget elsewhere;
        if (windowActive) {
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        } else {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }
        startJoin();
        QTRY_VERIFY(!m_form->joinJob().isRunning());
        const QList<RecordingShell::Call> notes = m_shell.callsOf(QStringLiteral("notify"));
        if (summary.isEmpty()) {
            QVERIFY(notes.isEmpty());
            return;
        }
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.constFirst().target, summary);
        QVERIFY(notes.constFirst().arguments.constFirst().contains(QLatin1String("joined.mp3")));
    }

    void busyWhileJoiningAndStoppedOnClose()
    {
        installStub("printf partial > \"$out\"\nexec sleep 60\n");
        startJoin();
        QTRY_VERIFY(writing());
        QVERIFY(!QFile::exists(output()));
        QVERIFY(m_form->joinJob().isRunning());
        QVERIFY(!m_form->ui().saveAsButton->isEnabled());
        QVERIFY(m_form->ui().progressBar->isVisible());
        QTRY_COMPARE(m_form->ui().progressBar->maximum(), 100); // once the sources' durations are known
        QCOMPARE(m_form->ui().progressBar->value(), 0);
        QVERIFY(m_form->ui().cancelButton->isVisible());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY2(m_form->statusText().startsWith(QStringLiteral("Saving %1... 0% · 0:0").arg(output())),
                 qPrintable(m_form->statusText()));
        QCOMPARE(listFiles().size(), 1);

        // The event loop keeps running, and no second job starts.
        bool ticked = false;
        QTimer::singleShot(10, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        m_form->startJoin();
        QTest::qWait(100);
        QCOMPARE(stubRuns(), 1);

        // Closing asks first; "No" keeps the join going.
        m_prompts.questionAnswers.enqueue(Prompts::Answer::No);
        m_form->close();
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->joinJob().isRunning());
        QCOMPARE(m_prompts.ofKind(QStringLiteral("question")).size(), 1);

        // "Yes" stops FFmpeg, removes what it wrote and the list, then closes.
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        m_form->ui().exitAction->trigger();
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(!m_form->joinJob().isRunning());
        QVERIFY(!QFile::exists(output()));
        QVERIFY(parts().isEmpty());
        QVERIFY(listFiles().isEmpty());
        QCOMPARE(m_form->statusText(), QStringLiteral("Cancelled"));
        QVERIFY(m_prompts.ofKind(QStringLiteral("details")).isEmpty());
    }

    // The window closes at once though FFmpeg's libraries are in a call that nothing interrupts (here the
    // decoding's open() of a source whose opening the test holds back), and leaves nothing behind.
    void closingDoesNotWaitForTheLibraries()
    {
        const QString held = m_files.filePath(QStringLiteral("held.wav"));
        m_form->ui().reencodeBox->setChecked(true);
        m_form->listActions().addFile(held);
        QTRY_VERIFY(m_form->ui().summaryLabel->text().endsWith(QLatin1String("0:01"))); // read, and closed
        LeasedFile lease(held);
        QVERIFY(lease.isHeld());
        m_prompts.saveAnswers.enqueue(m_files.filePath(QStringLiteral("joined")));
        QTest::mouseClick(m_form->ui().saveAsButton, Qt::LeftButton);
        // The reading of the sources opens it first; then the decoding.
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        QVERIFY(lease.letOneOpeningThrough(30000));
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        QVERIFY(m_form->joinJob().isRunning());

        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        m_form->close();
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(lease.isWaitedFor()); // the decoding is still in open()
        QCOMPARE(m_form->statusText(), QStringLiteral("Cancelled"));
        QVERIFY(!QFile::exists(output()));
        QVERIFY(parts().isEmpty());
        QTRY_VERIFY(childProcesses().isEmpty());
        closeWindow();
        // Let go, the decoding left behind closes the file and ends; nothing is written.
        QVERIFY(lease.letOneOpeningThrough(30000));
        QTest::qWait(100);
        QVERIFY(!QFile::exists(output()));
        QVERIFY(parts().isEmpty());
    }

    void resetDuringAJoinStopsItFirst()
    {
        installStub("printf partial > \"$out\"\nexec sleep 60\n");
        QVERIFY(QFile(m_program.filePath(QStringLiteral("settings.ini"))).open(QIODevice::WriteOnly));
        startJoin();
        QTRY_VERIFY(writing());
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes); // stop the join
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes); // restart
        m_form->ui().resetAction->trigger();
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(!QFile::exists(output()));
        QVERIFY(listFiles().isEmpty());
        QVERIFY(parts().isEmpty());
        QVERIFY(!QFile::exists(m_program.filePath(QStringLiteral("settings.ini"))));
        QCOMPARE(m_shell.callsOf(QStringLiteral("startDetached")).size(), 1);
        const auto questions = m_prompts.ofKind(QStringLiteral("question"));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions[1].text, QStringLiteral("Restart Application?"));
    }
};

QTEST_MAIN(TestMainWindowJoin)
#include "tst_mainwindowjoin.moc"
