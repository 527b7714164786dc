/*
 * Drives the main window with simulated keys, clicks and menu actions, then compares the settings
 * file byte for byte, along with the prompts and shell calls that were recorded. Each test builds
 * a context and window together; building a second pair in the same test shows what a later run
 * restores from the file. All of them share one settings path, so it is cleared before each test.
 * Restoring happens while the window is built, so a test that needs earlier settings writes them
 * first.
 */
#include "MainWindow.h"
#include "SourceListView.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WindowTestBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestFiles;

// QObject has to stay the first base, as moc requires.
class TestMainWindow final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    QString settingsPath() const { return m_program.filePath(QStringLiteral("settings.ini")); }

    // One start of the program: its context and main window.
    struct Start
    {
        // The window takes a reference to the context, so the context is made first. Only the help
        // address tests pass another product name.
        explicit Start(TestMainWindow& test, const QString& productName = QStringLiteral("Chainwave Studio"))
            : context(test.makeContext(productName))
            , form(*context)
        {}

        // Must stay declared before the window: members are built in this order and destroyed in
        // reverse, so the window finds a finished context and is gone before it.
        std::unique_ptr<AppContext> context;
        MainWindow form;
    };

private slots:
    void init()
    {
        // Qt Test calls init() before each test and each data row. The result is ignored because a
        // missing file is the usual case.
        QFile::remove(settingsPath());
        clearRecords();
    }

    void titleComesFromTheIdentity()
    {
        Start start(*this);
        QCOMPARE(start.form.windowTitle(), QStringLiteral("TARNWICK - Chainwave Studio"));
        // The data folder is expected with its closing slash, so a bare path() would not compare
        // equal.
        QCOMPARE(start.context->dataFolder, m_program.path() + QLatin1Char('/'));
    }

    void pickingAFormatIsStoredAtOnceAndRestored()
    {
        {
            Start first(*this);
            QComboBox* box = first.form.ui().formatBox;
            QCOMPARE(box->currentText(), QStringLiteral("MP3"));
            // Building the window selects the default format but must not store it.
            QVERIFY(!QFile::exists(settingsPath()));
            // MP3 -> WAV -> M4A -> WMA -> FLAC, each a choice of the user's.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(box->currentText(), QStringLiteral("FLAC"));
            // The whole file is compared: a byte order mark, CRLF line ends and a single key, so
            // the choices passed on the way were overwritten, not appended. The first window is
            // still alive here, so the write did not wait for its closing.
            QCOMPARE(readAll(settingsPath()), QByteArray("\xEF\xBB\xBF[Settings]\r\nOutputFormat=FLAC\r\n"));
        }
        // The first window and its context are gone by now, so FLAC can only come from the file.
        Start second(*this);
        QCOMPARE(second.form.ui().formatBox->currentText(), QStringLiteral("FLAC"));
    }

    void switchesAreStoredOnEveryChange_data()
    {
        QTest::addColumn<QString>("key");
        // The box's state when there is no settings file; it also decides which value the first
        // click stores.
        QTest::addColumn<bool>("checkedAtFirst");
        QTest::newRow("re-encode") << QStringLiteral("Reencode") << false;
        QTest::newRow("chapters") << QStringLiteral("Chapters") << true;
    }

    void switchesAreStoredOnEveryChange()
    {
        QFETCH(QString, key);
        QFETCH(bool, checkedAtFirst);
        Start start(*this);
        QCheckBox* box =
            key == QLatin1String("Reencode") ? start.form.ui().reencodeBox : start.form.ui().chaptersBox;
        QCOMPARE(box->isChecked(), checkedAtFirst);
        QVERIFY(!QFile::exists(settingsPath())); // a first start writes nothing
        const QByteArray head("\xEF\xBB\xBF[Settings]\r\n");
        QTest::mouseClick(box, Qt::LeftButton);
        // Chapters starts ticked, so the first click stores "Chapters=OFF" and the second
        // "Chapters=ON"; Reencode goes the other way round. Returning to the default keeps the key
        // in the file.
        QCOMPARE(readAll(settingsPath()), head + key.toLatin1() + (checkedAtFirst ? "=OFF\r\n" : "=ON\r\n"));
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(readAll(settingsPath()), head + key.toLatin1() + (checkedAtFirst ? "=ON\r\n" : "=OFF\r\n"));
        Start second(*this);
        QCOMPARE(
            (key == QLatin1String("Reencode") ? second.form.ui().reencodeBox : second.form.ui().chaptersBox)
                ->isChecked(),
            checkedAtFirst);
    }

    void restoringAtStart_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<QString>("format");
        // Exact bytes after the window is built; an empty array means that the file must be gone.
        QTest::addColumn<QByteArray>("fileAfterStart");
        QTest::addColumn<bool>("chapters");

        // The input has bare line feeds and no byte order mark, so a rewrite shows in the bytes
        // even though the setting keeps its value.
        QTest::newRow("ON is restored and written back")
            << QByteArray("[Settings]\nReencode=ON\n") << true << QStringLiteral("MP3")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n") << true;
        // Values are compared with case: "on" leaves the box clear, and the file keeps its bytes.
        QTest::newRow("on is not restored")
            << QByteArray("[Settings]\nReencode=on\n") << false << QStringLiteral("MP3")
            << QByteArray("[Settings]\nReencode=on\n") << true;
        QTest::newRow("WAV is restored without a write")
            << QByteArray("[Settings]\nOutputFormat=WAV\n") << false << QStringLiteral("WAV")
            << QByteArray("[Settings]\nOutputFormat=WAV\n") << true;
        QTest::newRow("wav matches nothing")
            << QByteArray("[settings]\nOUTPUTFORMAT=wav\n") << false << QStringLiteral("MP3")
            << QByteArray("[settings]\nOUTPUTFORMAT=wav\n") << true;
        // Section and key names match in any case, and a rewrite keeps the spelling it found
        // instead of adding a second key.
        QTest::newRow("key names in any case")
            << QByteArray("[SETTINGS]\nreencode=ON\noutputformat=OPUS\n") << true << QStringLiteral("OPUS")
            << QByteArray("\xEF\xBB\xBF[SETTINGS]\r\nreencode=ON\r\noutputformat=OPUS\r\n") << true;
        QTest::newRow("Chapters=OFF is restored without a write")
            << QByteArray("[Settings]\nChapters=OFF\n") << false << QStringLiteral("MP3")
            << QByteArray("[Settings]\nChapters=OFF\n") << false;
        // Chapters is ticked by default, yet a stored value other than ON clears it; falling back
        // to the default here would give the wrong state.
        QTest::newRow("Chapters=off is not ON")
            << QByteArray("[Settings]\nChapters=off\n") << false << QStringLiteral("MP3")
            << QByteArray("[Settings]\nChapters=off\n") << false;
        // The byte FF never occurs in UTF-8. The readable part of the file is not used either: WAV
        // is not restored.
        QTest::newRow("not UTF-8: deleted, defaults")
            << QByteArray("[Settings]\nOutputFormat=WAV\xFF\n") << false << QStringLiteral("MP3")
            << QByteArray() << true;
    }

    void restoringAtStart()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, reencode);
        QFETCH(QString, format);
        QFETCH(QByteArray, fileAfterStart);
        QFETCH(bool, chapters);
        writeAll(settingsPath(), file);

        Start start(*this);
        QCOMPARE(start.form.ui().reencodeBox->isChecked(), reencode);
        QCOMPARE(start.form.ui().formatBox->currentText(), format);
        QCOMPARE(start.form.ui().chaptersBox->isChecked(), chapters);
        QCOMPARE(QFile::exists(settingsPath()), !fileAfterStart.isEmpty());
        QCOMPARE(readAll(settingsPath()), fileAfterStart);
        // Even the row whose file is deleted does so without telling the user.
        QVERIFY(m_prompts.shown.isEmpty());
    }

    // Even loudness goes with re-encoding, and each of its choices is stored as it is made.
    void evenLoudnessGoesWithReencoding()
    {
        Start start(*this);
        const MainWindowUi& ui = start.form.ui();
        QVERIFY(!ui.loudnessBox->isChecked());
        QVERIFY(!ui.loudnessTargetBox->isEnabled() && !ui.loudnessModeBox->isEnabled());
        // The box shows the minus sign U+2212, while the file stores a plain hyphen, as in
        // "Loudness=-18".
        QCOMPARE(ui.loudnessTargetBox->currentText(), QStringLiteral("Speech (\u221218 LUFS)"));
        QCOMPARE(ui.loudnessModeBox->currentText(), QStringLiteral("Each File"));
        const QByteArray head("\xEF\xBB\xBF[Settings]\r\n");
        QTest::mouseClick(ui.loudnessBox, Qt::LeftButton);
        QVERIFY(ui.reencodeBox->isChecked());
        QVERIFY(ui.loudnessTargetBox->isEnabled() && ui.loudnessModeBox->isEnabled());
        // One click stores two keys, because ticking even loudness also ticks re-encoding.
        // Loudness holds the target itself, not ON, and the untouched mode has no key yet.
        QCOMPARE(readAll(settingsPath()), head + "Reencode=ON\r\nLoudness=-18\r\n");
        QTest::keyClick(ui.loudnessTargetBox, Qt::Key_Down);
        QTest::keyClick(ui.loudnessTargetBox, Qt::Key_Down);
        QCOMPARE(ui.loudnessTargetBox->currentText(), QStringLiteral("Broadcast (\u221223 LUFS)"));
        QTest::keyClick(ui.loudnessModeBox, Qt::Key_Down);
        QCOMPARE(ui.loudnessModeBox->currentText(), QStringLiteral("Keep the Files' Balance"));
        // The new target replaces the old value in place, and the mode's key is added only now
        // that it was chosen.
        QCOMPARE(readAll(settingsPath()), head + "Reencode=ON\r\nLoudness=-23\r\nLoudnessMode=ALL\r\n");
        {
            Start second(*this);
            QVERIFY(second.form.ui().loudnessBox->isChecked());
            QCOMPARE(second.form.ui().loudnessTargetBox->currentText(),
                     QStringLiteral("Broadcast (\u221223 LUFS)"));
            QCOMPARE(second.form.ui().loudnessModeBox->currentText(),
                     QStringLiteral("Keep the Files' Balance"));
        }
        // Clearing re-encoding clears even loudness; the mode stays for the next time.
        QTest::mouseClick(ui.reencodeBox, Qt::LeftButton);
        QVERIFY(!ui.loudnessBox->isChecked());
        QVERIFY(!ui.loudnessTargetBox->isEnabled());
        // OFF takes the place of -23, so the target is no longer in the file, whereas the mode has
        // its own key and survives.
        QCOMPARE(readAll(settingsPath()), head + "Reencode=OFF\r\nLoudness=OFF\r\nLoudnessMode=ALL\r\n");
        Start third(*this);
        QVERIFY(!third.form.ui().loudnessBox->isChecked());
        QVERIFY(!third.form.ui().reencodeBox->isChecked());
    }

    void restoringLoudness_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("levelled");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("mode");

        // None of these files has a Reencode key, so a ticked re-encode box can only follow from
        // the loudness value.
        QTest::newRow("podcast, all together")
            << QByteArray("[Settings]\nLoudness=-16\nLoudnessMode=ALL\n") << true
            << QStringLiteral("Podcast (\u221216 LUFS)") << QStringLiteral("Keep the Files' Balance");
        // -17 matches no entry, so even loudness stays off and the target box keeps its default;
        // the nearest target is not taken.
        QTest::newRow("a target the box does not offer")
            << QByteArray("[Settings]\nLoudness=-17\n") << false << QStringLiteral("Speech (\u221218 LUFS)")
            << QStringLiteral("Each File");
        QTest::newRow("OFF, each file")
            << QByteArray("[Settings]\nLoudness=OFF\nLoudnessMode=FILE\n") << false
            << QStringLiteral("Speech (\u221218 LUFS)") << QStringLiteral("Each File");
        // The two keys are judged separately: the misspelt mode falls back to Each File while the
        // target of -23 still counts.
        QTest::newRow("all is not ALL")
            << QByteArray("[Settings]\nLoudness=-23\nLoudnessMode=all\n") << true
            << QStringLiteral("Broadcast (\u221223 LUFS)") << QStringLiteral("Each File");
    }

    void restoringLoudness()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, levelled);
        QFETCH(QString, target);
        QFETCH(QString, mode);
        writeAll(settingsPath(), file);

        Start start(*this);
        QCOMPARE(start.form.ui().loudnessBox->isChecked(), levelled);
        // Even loudness re-encodes.
        QCOMPARE(start.form.ui().reencodeBox->isChecked(), levelled);
        QCOMPARE(start.form.ui().loudnessTargetBox->currentText(), target);
        QCOMPARE(start.form.ui().loudnessModeBox->currentText(), mode);
    }

    void resetAnsweredNoChangesNothing()
    {
        writeAll(settingsPath(), "[Settings]\nOutputFormat=WAV\n");
        Start start(*this);
        start.form.show();
        // The answer has to be queued before the action is triggered, since the question is asked
        // during that call.
        m_prompts.questionAnswers.enqueue(Prompts::Answer::No);
        start.form.ui().resetAction->trigger();

        const auto questions = m_prompts.ofKind(QStringLiteral("question"));
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].caption, QStringLiteral("Confirmation"));
        QCOMPARE(questions[0].text, QStringLiteral("Restart Application?"));
        QCOMPARE(questions[0].icon, Prompts::Icon::Question);
        QCOMPARE(questions[0].buttonCaptions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        // Still bare line feeds and no byte order mark, so the file was not even rewritten with
        // the same values.
        QCOMPARE(readAll(settingsPath()), QByteArray("[Settings]\nOutputFormat=WAV\n"));
        QVERIFY(m_shell.callsOf(QStringLiteral("startDetached")).isEmpty());
        QVERIFY(start.form.isVisible());
    }

    void resetAnsweredYesDeletesAndRestarts()
    {
        writeAll(settingsPath(), "[Settings]\nOutputFormat=WAV\n");
        Start start(*this);
        start.form.show();
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        start.form.ui().resetAction->trigger();

        // Checked without waiting: deleting, starting the new process and closing the window are
        // all done when trigger() returns.
        QVERIFY(!QFile::exists(settingsPath()));
        const auto started = m_shell.callsOf(QStringLiteral("startDetached"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].target, m_program.filePath(QStringLiteral("chainwave-studio")));
        QVERIFY(started[0].arguments.isEmpty());
        QVERIFY(!start.form.isVisible());
    }

    void helpAddress_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("address");
        QTest::newRow("own name") << QStringLiteral("Chainwave Studio")
                                  << QStringLiteral("https://site.example/help/chainwave-studio/");
        // Each space becomes its own hyphen, so two spaces give "my--big-app".
        QTest::newRow("two spaces, capitals")
            << QStringLiteral("My  Big APP") << QStringLiteral("https://site.example/help/my--big-app/");
        // The T of Tool is lowered, but the letter U+00C4 keeps its capital form.
        QTest::newRow("only A to Z are lowered")
            << QStringLiteral("\u00C4rger Tool")
            << QStringLiteral("https://site.example/help/\u00C4rger-tool/");
    }

    void helpAddress()
    {
        QFETCH(QString, product);
        QFETCH(QString, address);
        Start start(*this, product);
        start.form.show();
        // F1 is sent as a key press and depends on the window being active.
        QVERIFY(QTest::qWaitForWindowActive(&start.form));

        QTest::keyClick(start.form.ui().sourceView, Qt::Key_F1);
        start.form.ui().helpAction->trigger();
        start.form.ui().helpTool->trigger();

        const auto opened = m_shell.callsOf(QStringLiteral("openUrl"));
        // Three ways to ask for help, one opened address for each.
        QCOMPARE(opened.size(), 3);
        for (const auto& call : opened)
            QCOMPARE(call.target, QUrl(address).toString());
    }

    void failedFlushWarnsAndGoesOn()
    {
        Start start(*this);
        // Without write permission the folder can still be entered and read, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(m_program.path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            // Permission bits alone do not stop a process running as root. The click is made while
            // this object lives, which ends before the permissions are put back.
            TestEnvironment::Unprivileged asUser;
            QTest::mouseClick(start.form.ui().reencodeBox, Qt::LeftButton);
        }
        // Comes before the checks on the outcome: a failed check returns from the test at once and
        // would leave the folder read-only for the tests after it.
        QVERIFY(
            QFile::setPermissions(m_program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const auto messages = m_prompts.ofKind(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("WARNING"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Warning);
        QVERIFY(messages[0].text.contains(settingsPath()));
        // The choice holds in the window although it could not be stored.
        QVERIFY(start.form.ui().reencodeBox->isChecked());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void settingsThatCannotBeReplacedWarnOnce()
    {
        // A folder with a file inside stands where the settings file belongs, so a plain file
        // cannot take its place.
        QVERIFY(QDir().mkdir(settingsPath()));
        writeAll(settingsPath() + QLatin1String("/inside"), "x");
        {
            Start start(*this);
            start.form.show();
            QTRY_COMPARE(m_prompts.ofKind(QStringLiteral("message")).size(), 1);
            QTest::mouseClick(start.form.ui().reencodeBox, Qt::LeftButton);
            // The click changes a setting again; the wait gives a second warning time to appear
            // before the count is taken.
            QTest::qWait(20);
            const auto messages = m_prompts.ofKind(QStringLiteral("message"));
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].caption, QStringLiteral("WARNING"));
            QVERIFY(messages[0].text.contains(settingsPath()));
            QVERIFY(start.form.ui().reencodeBox->isChecked());
        }
        // init() removes only a file, so this folder would otherwise stay in the way of later
        // tests.
        QVERIFY(QDir(settingsPath()).removeRecursively());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
