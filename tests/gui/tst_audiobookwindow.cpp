/*
 * Checks the audiobook choices of the main window from the click through to the joined file. Three
 * tagged MP3 files are made once and shared; a test then opens a window, waits until the list has
 * read its files, works the controls and, where the output matters, joins and probes the result.
 * The settings file is removed before each test, but sources and joined files stay in the shared
 * folder, so every join saves under a name of its own. Dialog answers go into m_prompts before the
 * click that needs them.
 */
#include "../join/JoinedFileHarness.h"
#include "AudioFixtures.h"
#include "JoinJob.h"
#include "ListCommands.h"
#include "MainWindow.h"
#include "OutputControls.h"
#include "OutputDetailsDialog.h"
#include "RowSelectionModel.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "WindowTestBase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using Field = OutputDetails::Field;

// The window's choices for an audiobook: chapter names in the list, the files' own chapters, bit rate and
// Mono per format, the output's details and its cover; each read back from a joined file.
class TestAudiobookWindow final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    SourceListModel& model() { return m_form->sourceList(); }
    const MainWindowUi& ui() { return m_form->ui(); }
    const OutputPanel& panel() { return m_form->ui().outputPanel; }
    // Lets expected lists be written as plain literals, which are read as UTF-8.
    static QStringList texts(std::initializer_list<const char*> list)
    {
        QStringList result;
        for (const char* text : list)
            result.append(QString::fromUtf8(text));
        return result;
    }
    // The extension comes without its dot: "mp3" gives joined.mp3, the file that join("joined")
    // writes.
    QString output(const QString& extension) const { return file(QStringLiteral("joined.") + extension); }

    // A stereo MP3 of one second with these tags.
    void makeSource(const QString& name, const QStringList& tags, int frequency = 440)
    {
        const JoinedFileHarness::Run made = JoinedFileHarness::makeSource(
            file(name), 1.0, frequency, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, tags);
        QVERIFY2(made.ok, qPrintable(made.errors));
    }

    // A shown window whose list holds `names` from the test's folder, read.
    void openWith(const QStringList& names)
    {
        openWindow().show();
        // Without an active window QApplication::focusWidget() returns null, and the tests find
        // the name editor through it.
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        for (const QString& name : names)
            m_form->listActions().addFile(file(name));
        // Tags are read after addFile has returned. Chapter names and the suggested details depend
        // on them, so nothing may be compared while rows are pending.
        QTRY_COMPARE(model().summary().pending, 0);
    }

    void chooseFormat(const QString& name, bool reencode)
    {
        ui().formatBox->setCurrentIndex(ui().formatBox->findText(name));
        // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand to make this count as the user's choice.
        emit ui().formatBox->activated(ui().formatBox->currentIndex());
        ui().reencodeBox->setChecked(reencode);
    }

    // Saves the list as `name` (the format's extension follows) and waits for the end of the join.
    void join(const QString& name)
    {
        m_prompts.saveAnswers.enqueue(file(name));
        QTest::mouseClick(ui().saveAsButton, Qt::LeftButton);
        // The wait ends as soon as isRunning() is false, so the click must already have started
        // the job when it returns.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->joinJob().isRunning(), 60000);
        // On a failed join the status text itself becomes the test's failure message.
        QVERIFY2(m_form->statusText().startsWith(QLatin1String("Completed")),
                 qPrintable(m_form->statusText()));
    }

    QString setting(const QString& key)
    {
        // A key that was never written reads as an empty string; keepChaptersIsRestoredAndSaved
        // relies on this for its first row.
        return m_context->settings.readString(SettingsKeys::section(), key);
    }

    // The click returns while the dialog is still open, so the test can go on to fill it in. The
    // pointer is good only until the dialog closes; call this again for the next one.
    OutputDetailsDialog* openDetails()
    {
        QTest::mouseClick(panel().detailsButton, Qt::LeftButton);
        return m_form->outputControls().detailsDialog();
    }

    void pressOk(OutputDetailsDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // The dialog is let go while events are processed, hence the wait. Afterwards the caller's
        // pointer must not be used any more.
        QTRY_VERIFY(!m_form->outputControls().detailsDialog());
    }

    // Renames the chapter of `row` in place: F2, the new name, Enter.
    void rename(int row, const QString& name)
    {
        SourceListView* view = ui().sourceView;
        view->setFocus();
        view->setCurrentIndex(model().index(row, 0));
        QTest::keyClick(view, Qt::Key_F2);
        // The view creates the editor itself, so it is picked up as the widget that now has the
        // focus. The cast gives null if F2 opened no line edit.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // With the old name selected, typing replaces it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        // QPointer turns null once the editor is deleted, which happens some time after Enter. A
        // plain pointer could not show that.
        const QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open); // the name is handed in on the way out
    }

    void makePicture(const QString& path, const QString& colour)
    {
        // One frame of plain colour, 64 by 64 pixels, comes from ffmpeg's own generator. The
        // extension of `path` decides the picture format, and -y overwrites an existing file
        // without asking.
        const JoinedFileHarness::Run made =
            JoinedFileHarness::ffmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                       QStringLiteral("-i"), QStringLiteral("color=%1:s=64x64").arg(colour),
                                       QStringLiteral("-frames:v"), QStringLiteral("1"), path});
        QVERIFY2(made.ok, qPrintable(made.errors));
    }

    // The codecs of the output's attached pictures.
    static QStringList pictures(const QString& path)
    {
        QStringList codecs;
        const QJsonObject probed = JoinedFileHarness::probe(path);
        for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject s = stream.toObject();
            // A cover in an audio file is probed as a video stream. The joined files have no other
            // video, so the streams found here are the pictures.
            if (s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
                codecs.append(s.value(QStringLiteral("codec_name")).toString());
        }
        return codecs;
    }

private slots:
    void initTestCase()
    {
        // The tags differ so that the source of a default can be told: a.mp3 has title, artist and
        // album, b.mp3 has none, and c.mp3 adds a genre the others lack.
        makeSource(QStringLiteral("a.mp3"),
                   {QStringLiteral("title=Opening"), QStringLiteral("artist=Ann Author"),
                    QStringLiteral("album=The Book")},
                   440);
        makeSource(QStringLiteral("b.mp3"), {}, 660);
        makeSource(QStringLiteral("c.mp3"), {QStringLiteral("title=Ending"), QStringLiteral("genre=Speech")},
                   880);
    }

    void init()
    {
        clearRecords();
        // Choices are saved as they are made. Without this, the 64 kbps and Mono stored by
        // qualityIsKeptPerFormat would still be there for later tests.
        QFile::remove(m_program.filePath(QStringLiteral("settings.ini")));
    }

    void cleanup() { closeWindow(); }

    // A chapter renamed in place keeps its name with its row through moves, sorts and undo, and the names
    // are the joined file's chapter titles in list order.
    void chapterNamesFollowTheirRowsIntoTheOutput()
    {
        openWith({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")});
        // Titles come from the tags; b.mp3 has none and falls back to its file name without the
        // extension.
        QCOMPARE(model().chapterNames(), texts({"Opening", "b", "Ending"}));
        QCOMPARE(model().headerData(SourceListModel::ChapterColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Chapter"));

        rename(1, QStringLiteral("Middle Part"));
        QCOMPARE(model().chapterNames(), texts({"Opening", "Middle Part", "Ending"}));
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Rename Chapter"));

        // Moved to the top, sorted by chapter, and back by undo: the name stays with its file.
        m_form->ui().sourceView->rowSelection()->selectRowsAlone({1});
        // Row 1 goes to the top, so the files now stand as b, a, c, and the new name must have
        // moved along with b.mp3.
        ui().moveTopAction->trigger();
        QCOMPARE(model().paths().constFirst(), file(QStringLiteral("b.mp3")));
        QCOMPARE(model().chapterNames(), texts({"Middle Part", "Opening", "Ending"}));
        // By name the order is Ending, Middle Part, Opening, which puts the files as c, b, a.
        m_form->listCommands().sortBy(SourceListModel::ChapterColumn);
        QCOMPARE(model().chapterNames(), texts({"Ending", "Middle Part", "Opening"}));
        ui().undoAction->trigger(); // the sort
        ui().undoAction->trigger(); // the move
        QCOMPARE(model().paths(), QStringList({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3")),
                                               file(QStringLiteral("c.mp3"))}));
        // Undo runs backwards through sort, move and rename, so only the third step brings back
        // "b". The single redo below then repeats just the rename.
        ui().undoAction->trigger(); // the name
        QCOMPARE(model().chapterNames(), texts({"Opening", "b", "Ending"}));
        ui().redoAction->trigger();
        QCOMPARE(model().chapterNames(), texts({"Opening", "Middle Part", "Ending"}));

        // A double click on the Chapter cell edits it too; a blank name goes back to the default.
        SourceListView* view = ui().sourceView;
        m_form->resize(1400, m_form->height()); // every column in sight
        // The new width takes effect in the layout only after events have run. A click on a cell
        // outside the viewport would miss it, so its rectangle is read after this wait.
        QTRY_VERIFY(view->viewport()->rect().contains(
            view->visualRect(model().index(2, SourceListModel::ChapterColumn))));
        const QRect cell = view->visualRect(model().index(2, SourceListModel::ChapterColumn));
        // Cell rectangles are in viewport coordinates, so the mouse events go to the viewport and
        // not to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("The End"));
        const QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open);
        QCOMPARE(model().chapterNames(), texts({"Opening", "Middle Part", "The End"}));

        // Row 0, Opening, goes to the end, so the order at the time of the join differs from the
        // order in which the files were added.
        m_form->ui().sourceView->rowSelection()->selectRowsAlone({0});
        ui().moveBottomAction->trigger();
        chooseFormat(QStringLiteral("MP3"), false);
        join(QStringLiteral("joined"));
        const QList<JoinedFileHarness::ChapterRead> chapters =
            JoinedFileHarness::chaptersOf(JoinedFileHarness::probe(output(QStringLiteral("mp3"))));
        QStringList titles;
        for (const auto& chapter : chapters)
            titles.append(chapter.title);
        // Titles in the output follow the list as it stood when the join began: Middle Part, The
        // End, Opening.
        QCOMPARE(titles, texts({"Middle Part", "The End", "Opening"}));
    }

    // Qt Test runs the test of the same name once for each row here, with init and cleanup around
    // each run.
    void keepChaptersIsRestoredAndSaved_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no key
        QTest::addColumn<bool>("ticked");
        QTest::newRow("first start") << QString() << true;
        QTest::newRow("ON") << QStringLiteral("ON") << true;
        QTest::newRow("OFF") << QStringLiteral("OFF") << false;
        // The comparison is exact: "on" in small letters counts as off, and only a missing key
        // gives the ticked default.
        QTest::newRow("anything else") << QStringLiteral("on") << false;
    }

    void keepChaptersIsRestoredAndSaved()
    {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        if (!stored.isEmpty()) {
            // A separate context writes the value and flushes it to the file before the window
            // opens, so that the window finds it at its start.
            auto context = makeContext();
            context->settings.writeString(SettingsKeys::section(), SettingsKeys::keepChapters(), stored);
            QVERIFY(context->settings.flush());
        }
        openWindow();
        QCOMPARE(panel().keepChaptersBox->isChecked(), ticked);
        QCOMPARE(m_form->outputControls().choices().keepSourceChapters, ticked);
        // On a first start the box is ticked while the key still reads as empty.
        QCOMPARE(setting(SettingsKeys::keepChapters()), stored); // restoring writes nothing
        panel().keepChaptersBox->click();
        // One click flips the state and saves it at once: a ticked box stores OFF, an unticked one
        // ON.
        QCOMPARE(setting(SettingsKeys::keepChapters()),
                 ticked ? QStringLiteral("OFF") : QStringLiteral("ON"));
        QCOMPARE(m_form->outputControls().choices().keepSourceChapters, !ticked);
    }

    // Each lossy format keeps its own bit rate and Mono; they are usable only while re-encoding into one.
    void qualityIsKeptPerFormat()
    {
        openWindow();
        chooseFormat(QStringLiteral("MP3"), true);
        QVERIFY(panel().qualityRow->isEnabled());
        QCOMPARE(panel().bitrateBox->itemText(0), QStringLiteral("Default"));
        // The entry is looked up by its data, the number 64, and not by the text shown.
        panel().bitrateBox->setCurrentIndex(panel().bitrateBox->findData(64));
        emit panel().bitrateBox->activated(panel().bitrateBox->currentIndex());
        panel().monoBox->click();
        QCOMPARE(setting(SettingsKeys::bitrate(QStringLiteral("MP3"))), QStringLiteral("64"));
        QCOMPARE(setting(SettingsKeys::mono(QStringLiteral("MP3"))), QStringLiteral("ON"));

        chooseFormat(QStringLiteral("OGG"), true);
        // OGG doesn't take over the 64 set for MP3; it stands at 0, the value of the Default
        // entry.
        QCOMPARE(panel().bitrateBox->currentData().toInt(), 0);
        QVERIFY(!panel().monoBox->isChecked());
        chooseFormat(QStringLiteral("FLAC"), true);
        QVERIFY(!panel().qualityRow->isEnabled());
        // FLAC is lossless, so no bit rate is handed on and the row can't be used.
        QCOMPARE(m_form->outputControls().quality().bitrateKbps, 0);
        chooseFormat(QStringLiteral("MP3"), false);
        QVERIFY(!panel().qualityRow->isEnabled());
        QVERIFY(!panel().bitrateBox->toolTip().isEmpty());
        // Without re-encoding the MP3 choices are disabled but still shown, and the box has a tool
        // tip.
        QCOMPARE(panel().bitrateBox->currentData().toInt(), 64);
        QVERIFY(panel().monoBox->isChecked());
        // Closing and opening again inside one test stands for a restart: init doesn't run in
        // between, so the settings file survives.
        closeWindow();

        // The next start shows them again, and a join at 64 kbps mono gives that.
        openWith({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        chooseFormat(QStringLiteral("MP3"), true);
        QCOMPARE(panel().bitrateBox->currentData().toInt(), 64);
        QVERIFY(panel().monoBox->isChecked());
        QCOMPARE(m_form->outputControls().quality().bitrateKbps, 64);
        join(QStringLiteral("quality"));
        const AudioFixtures::Probe probed = AudioFixtures::probe(file(QStringLiteral("quality.mp3")));
        QCOMPARE(probed.channels, 1);
        // An encoder doesn't hit the rate exactly, so 10 percent either way is allowed: 57,600 to
        // 70,400 bits per second.
        QVERIFY2(std::abs(probed.streamBitRate - 64000) <= 6400,
                 qPrintable(QString::number(probed.streamBitRate)));
    }

    // The details start as the files say, keep the user's edits while the list changes, land in the output's
    // tags, and are forgotten with the list.
    void detailsEditedLandInTheOutput()
    {
        openWith({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        OutputDetailsDialog* dialog = openDetails();
        QVERIFY(dialog);
        // The suggested book title comes from the album tag, not from "Opening", the title of the
        // first track.
        QCOMPARE(dialog->field(Field::Title)->text(), QStringLiteral("The Book")); // the album
        QCOMPARE(dialog->field(Field::Author)->text(), QStringLiteral("Ann Author"));
        QCOMPARE(dialog->field(Field::Genre)->text(), QString());
        dialog->field(Field::Narrator)->setText(QStringLiteral("Nell Narrator"));
        dialog->field(Field::Title)->setText(QStringLiteral("My Own Title"));
        pressOk(dialog);

        m_form->listActions().addFile(file(QStringLiteral("c.mp3")));
        // The genre can be suggested only when c.mp3 has been read, so the dialog is opened again
        // after this wait.
        QTRY_COMPARE(model().summary().pending, 0);
        dialog = openDetails();
        QCOMPARE(dialog->field(Field::Title)->text(), QStringLiteral("My Own Title"));
        QCOMPARE(dialog->field(Field::Narrator)->text(), QStringLiteral("Nell Narrator"));
        QCOMPARE(dialog->field(Field::Genre)->text(), QStringLiteral("Speech")); // from the new file
        dialog->field(Field::Year)->setText(QStringLiteral("2024"));
        dialog->reject(); // Cancel forgets
        QTRY_VERIFY(!m_form->outputControls().detailsDialog());
        // Text typed before Cancel must not reach the draft, while the title and narrator
        // confirmed earlier with OK remain.
        QVERIFY(!m_form->outputControls().draft().isEdited(Field::Year));

        chooseFormat(QStringLiteral("MP3"), false);
        join(QStringLiteral("details"));
        const QMap<QString, QString> tags =
            JoinedFileHarness::tagsRead(JoinedFileHarness::probe(file(QStringLiteral("details.mp3"))));
        QCOMPARE(tags.value(QStringLiteral("title")), QStringLiteral("My Own Title"));
        // The narrator is written to the composer tag and the author to the artist tag.
        QCOMPARE(tags.value(QStringLiteral("composer")), QStringLiteral("Nell Narrator"));
        QCOMPARE(tags.value(QStringLiteral("artist")), QStringLiteral("Ann Author"));
        QCOMPARE(tags.value(QStringLiteral("genre")), QStringLiteral("Speech"));

        ui().clearAction->trigger();
        // The draft follows the emptied list with a delay, so this is waited for. Once the title
        // is gone, the narrator typed by the user must be gone as well.
        QTRY_COMPARE(m_form->outputControls().draft().value(Field::Title), QString());
        QVERIFY(!m_form->outputControls().draft().isEdited(Field::Narrator));
    }

    // The cover starts as the folder's picture; one chosen in the dialog or dropped on the thumbnail takes
    // its place, and a removed cover leaves the output without one.
    void coverChosenAndRemoved()
    {
        // The folder's picture has to exist before the list is filled, as the dialog is expected
        // to show it from the start.
        makePicture(file(QStringLiteral("cover.jpg")), QStringLiteral("red"));
        makePicture(file(QStringLiteral("chosen.png")), QStringLiteral("blue"));
        openWith({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        OutputDetailsDialog* dialog = openDetails();
        QVERIFY(!dialog->coverView()->pixmap().isNull()); // cover.jpg
        m_prompts.openAnswers.enqueue({file(QStringLiteral("chosen.png"))});
        dialog->chooseCoverButton()->click();
        // This only tells that some picture is shown. Which one it is comes out after the join:
        // the chosen file is a PNG, while cover.jpg would be probed as mjpeg.
        QVERIFY(!dialog->coverView()->pixmap().isNull());
        pressOk(dialog);
        QCOMPARE(m_form->outputControls().choices().cover.kind, CoverChoice::Kind::File);
        chooseFormat(QStringLiteral("MP3"), false);
        join(QStringLiteral("chosen"));
        QCOMPARE(pictures(file(QStringLiteral("chosen.mp3"))), texts({"png"}));

        // A file that is no picture, dropped, is refused in words; the cover stays.
        dialog = openDetails();
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(file(QStringLiteral("b.mp3")))});
        const QPoint middle = dialog->coverView()->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(dialog->coverView(), &enter);
        // Even this MP3 is accepted on entering; the refusal comes with the drop, as exactly one
        // message.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(middle, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(dialog->coverView(), &drop);
        QCOMPARE(m_prompts.ofKind(QStringLiteral("message")).size(), 1);
        dialog->removeCoverButton()->click();
        QCOMPARE(dialog->coverView()->text(), QStringLiteral("No cover"));
        pressOk(dialog);
        join(QStringLiteral("none"));
        // At this point cover.jpg is still in the folder, so an empty list proves that removing
        // the cover also stops the folder's picture from being used.
        QCOMPARE(pictures(file(QStringLiteral("none.mp3"))), QStringList());
        QFile::remove(file(QStringLiteral("cover.jpg")));

        // A first file's own picture wins over the folder's; the thumbnail says where it comes from.
        const JoinedFileHarness::Run made =
            JoinedFileHarness::makeSource(file(QStringLiteral("pictured.mp3")), 1.0, 440,
                                          {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, {},
                                          file(QStringLiteral("chosen.png")));
        QVERIFY2(made.ok, qPrintable(made.errors));
        // Clearing also forgets that the cover was removed. The pictured file then becomes the
        // first in the list, and its own picture can be suggested.
        ui().clearAction->trigger();
        m_form->listActions().addFile(file(QStringLiteral("pictured.mp3")));
        QTRY_COMPARE(model().summary().pending, 0);
        dialog = openDetails();
        QCOMPARE(dialog->coverView()->text(), QStringLiteral("From the first file"));
        dialog->reject();
    }
};

QTEST_MAIN(TestAudiobookWindow)
#include "tst_audiobookwindow.moc"
