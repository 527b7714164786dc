#include "AudioFixtures.h"
#include "JoinJob.h"
#include "MainWindow.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "SourceListActions.h"
#include "TestAppContext.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The main window while a join runs: busy but responsive, one job at a time, and a way out that leaves
// nothing half-written behind.
class TestMainWindowJoin final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_program;
    QTemporaryDir m_files;
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<MainWindow> m_form;

    QString output() const { return m_files.filePath(QStringLiteral("joined.mp3")); }
    QString listFile() const { return m_program.filePath(QStringLiteral("temp.txt")); }

    void installStub(const QByteArray& body)
    {
        QFile f(m_program.filePath(QStringLiteral("ffmpeg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do out=\"$a\"; done\necho run >> \"$(dirname \"$0\")/calls.log\"\n");
        f.write(body);
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    int stubRuns() const
    {
        QFile f(m_program.filePath(QStringLiteral("calls.log")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("run\n")) : 0;
    }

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
    }

    void init()
    {
        QFile::remove(m_program.filePath(QStringLiteral("calls.log")));
        QFile::remove(output());
        m_prompts.shown.clear();
        m_prompts.questionAnswers.clear();
        m_shell.calls.clear();
        m_context = TestAppContext::make(m_program.path(), m_prompts, m_shell);
        m_form = std::make_unique<MainWindow>(*m_context);
        m_form->show();
    }

    void cleanup()
    {
        m_form.reset();
        m_context.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void aFinishedJoinSaysCompleted()
    {
        installStub("printf joined > \"$out\"\n");
        startJoin();
        QTRY_COMPARE(m_form->statusText(), QStringLiteral("Completed"));
        QCOMPARE(m_shell.beeps(), 1);
        QVERIFY(m_form->ui().saveAsButton->isEnabled());
        QVERIFY(!m_form->ui().progressBar->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(QFile::exists(output()));
        QVERIFY(!QFile::exists(listFile()));
    }

    void busyWhileJoiningAndStoppedOnClose()
    {
        installStub("printf partial > \"$out\"\nexec sleep 60\n");
        startJoin();
        QTRY_VERIFY(QFile::exists(output()));
        QVERIFY(m_form->joinJob().isRunning());
        QVERIFY(!m_form->ui().saveAsButton->isEnabled());
        QVERIFY(m_form->ui().progressBar->isVisible());
        QCOMPARE(m_form->ui().progressBar->maximum(), 100); // the sources' durations are known
        QCOMPARE(m_form->ui().progressBar->value(), 0);
        QVERIFY(m_form->ui().cancelButton->isVisible());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY2(m_form->statusText().startsWith(QStringLiteral("Saving %1... 0% · 0:0").arg(output())),
                 qPrintable(m_form->statusText()));
        QVERIFY(QFile::exists(listFile()));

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
        QVERIFY(!QFile::exists(listFile()));
        QCOMPARE(m_form->statusText(), QStringLiteral("Cancelled"));
        QVERIFY(m_prompts.ofKind(QStringLiteral("details")).isEmpty());
    }

    void resetDuringAJoinStopsItFirst()
    {
        installStub("printf partial > \"$out\"\nexec sleep 60\n");
        QVERIFY(QFile(m_program.filePath(QStringLiteral("settings.ini"))).open(QIODevice::WriteOnly));
        startJoin();
        QTRY_VERIFY(QFile::exists(output()));
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes); // stop the join
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes); // restart
        m_form->ui().resetAction->trigger();
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(!QFile::exists(output()));
        QVERIFY(!QFile::exists(listFile()));
        QVERIFY(!QFile::exists(m_program.filePath(QStringLiteral("settings.ini"))));
        QCOMPARE(m_shell.callsOf(QStringLiteral("startDetached")).size(), 1);
        const auto questions = m_prompts.ofKind(QStringLiteral("question"));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions[1].text, QStringLiteral("Restart Application?"));
    }
};

QTEST_MAIN(TestMainWindowJoin)
#include "tst_mainwindowjoin.moc"
