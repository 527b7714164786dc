/*
 * Builds the main window from command line arguments and checks the rows, status text, beeps and
 * exit code that follow. The tests pass a list of arguments through CommandLine::parse, hand the
 * result to the window together with a fresh context, and wait with the QTRY macros for what the
 * event loop brings. Two forms are covered: plain paths, which fill the source list, and the pair
 * "-input" and "-output", which starts a join without any click. The join test also puts a stub
 * FFmpeg beside the program and takes it away at its end.
 */
#include "AudioFixtures.h"
#include "FfmpegStub.h"
#include "MainWindow.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "TestFiles.h"
#include "WindowTestBase.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// The command line as the window takes it when there is a display.
class TestCommandLineList final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    void touch(const QString& name) { TestFiles::touch(file(name)); }

private slots:
    // Qt Test calls this before each test function. The beep counts compared below are exact, so
    // they have to start from nothing.
    void init() { clearRecords(); }

    void filesAndFoldersInArgumentOrder()
    {
        touch(QStringLiteral("first.mp3"));
        touch(QStringLiteral("album/b.flac"));
        touch(QStringLiteral("album/notes.txt"));
        touch(QStringLiteral("list.txt"));
        touch(QStringLiteral("voice.opus"));
        touch(QStringLiteral("second folder/c.wav"));
        const auto context = makeContext();
        const QStringList arguments =
            QStringList{file(QStringLiteral("first.mp3")),  file(QStringLiteral("album")),
                        file(QStringLiteral("list.txt")),   file(QStringLiteral("missing.MP3")),
                        file(QStringLiteral("voice.opus")), file(QStringLiteral("second folder"))};
        MainWindow form(*context, CommandLine::parse(arguments));
        // Six arguments give five rows. The folder "album" gives b.flac but not notes.txt, and
        // list.txt gives no row of its own, while missing.MP3 gets one though no such file was
        // made.
        QTRY_COMPARE(form.sourceList().rowCount(), 5);
        QCOMPARE(form.sourceList().paths(),
                 (QStringList{file(QStringLiteral("first.mp3")), file(QStringLiteral("album/b.flac")),
                              file(QStringLiteral("missing.MP3")), file(QStringLiteral("voice.opus")),
                              file(QStringLiteral("second folder/c.wav"))}));
        // Row 2 is missing.MP3, the one row with no file behind it: its size text is "-1".
        QCOMPARE(form.sourceList().row(2).sizeText, QStringLiteral("-1"));
        // One skipped argument is no reason to beep as long as others gave rows;
        // nothingAddedBeepsAndSaysSo() holds the opposite case.
        QCOMPARE(m_shell.beeps(), 0);
    }

    void clicksOnTheFileHeaderSortZToAThenAToZ()
    {
        for (const char* name : {"b.mp3", "A.mp3", "c.mp3"})
            touch(QString::fromLatin1(name));
        const auto context = makeContext();
        // The starting order b, A, c is neither of the two sorted orders, so a click that did
        // nothing would fail the comparison after it.
        const QStringList arguments = QStringList{
            file(QStringLiteral("b.mp3")), file(QStringLiteral("A.mp3")), file(QStringLiteral("c.mp3"))};
        MainWindow form(*context, CommandLine::parse(arguments));
        // The window has to be shown so that the header is laid out and can take mouse clicks.
        form.show();
        QTRY_COMPARE(form.sourceList().rowCount(), 3);
        auto* view = form.findChild<SourceListView*>(QStringLiteral("sourceView"));
        QVERIFY(view);
        QHeaderView* header = view->header();
        // Ten pixels into the section keeps the click off its left edge, where a press could take
        // hold of the divider. The position is in viewport coordinates, which is why the clicks go
        // to the header's viewport.
        const QPoint fileSection(header->sectionViewportPosition(SourceListModel::FileColumn) + 10,
                                 header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, fileSection);
        QCOMPARE(form.sourceList().paths(),
                 (QStringList{file(QStringLiteral("c.mp3")), file(QStringLiteral("b.mp3")),
                              file(QStringLiteral("A.mp3"))}));
        // The same spot again: the second click turns the order round.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, fileSection);
        QCOMPARE(form.sourceList().paths(),
                 (QStringList{file(QStringLiteral("A.mp3")), file(QStringLiteral("b.mp3")),
                              file(QStringLiteral("c.mp3"))}));
    }

    void nothingAddedBeepsAndSaysSo()
    {
        touch(QStringLiteral("readme.txt"));
        const auto context = makeContext();
        // Neither argument gives a row: a lone "-input" is not the paired form, and readme.txt is
        // not taken as a source.
        const QStringList arguments =
            QStringList{file(QStringLiteral("readme.txt")), QStringLiteral("-input")};
        MainWindow form(*context, CommandLine::parse(arguments));
        QTRY_COMPARE(form.statusText(), QStringLiteral("Invalid Command Line Arguments!"));
        // One beep for the whole command line, not one for each argument that was refused.
        QCOMPARE(m_shell.beeps(), 1);
        QCOMPARE(form.sourceList().rowCount(), 0);
    }

    void pairedFormWithAMissingListStaysOpen()
    {
        const auto context = makeContext();
        // The file gone.txt is never created, so the join fails before it has anything to read.
        const QStringList arguments = QStringList{QStringLiteral("-input"), file(QStringLiteral("gone.txt")),
                                                  QStringLiteral("-output"), file(QStringLiteral("out.mp3"))};
        MainWindow form(*context, CommandLine::parse(arguments));
        form.show();
        QTRY_COMPARE(form.statusText(), QStringLiteral("File not found!"));
        QVERIFY(form.isVisible());
        // The path of the missing list itself is left as the only row.
        QCOMPARE(form.sourceList().paths(), QStringList{file(QStringLiteral("gone.txt"))});
        // The failure is already held as the exit code while the window is still open.
        QCOMPARE(form.exitCode(), 1);
    }

    void aJoinFromTheCommandLineIsTheOnlyOneAndCanBeStopped()
    {
        // FFmpeg (a stub beside the program) starts writing and never ends.
        FfmpegStub::install(m_program.path(), "printf partial > \"$out\"\nexec sleep 60\n");
        TestFiles::writeAll(file(QStringLiteral("list.txt")), "file 'a.mp3'\n");
        AudioFixtures::makeTone(file(QStringLiteral("a.mp3")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        const QString output = file(QStringLiteral("cli.mp3"));
        // FFmpeg has begun writing: into a hidden file beside the output.
        const auto writing = [this] {
            // QDir leaves dot files out of a listing unless QDir::Hidden is given, so without that
            // flag the part file would never be found.
            const QFileInfoList parts =
                QDir(m_files.path())
                    .entryInfoList({QStringLiteral(".cli.mp3.*.part")}, QDir::Files | QDir::Hidden);
            // A part file that merely exists is not enough. A size above zero means that the
            // stub's "partial" has arrived, so FFmpeg is really running.
            return std::any_of(parts.cbegin(), parts.cend(),
                               [](const QFileInfo& part) { return part.size() > 0; });
        };
        const auto context = makeContext();
        const QStringList arguments = QStringList{QStringLiteral("-input"), file(QStringLiteral("list.txt")),
                                                  QStringLiteral("-output"), output};
        // This has to be stored before the window is made, because the window starts the join from
        // its arguments with no further call from the test.
        context->settings.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"),
                                      QStringLiteral("ON"));
        MainWindow form(*context, CommandLine::parse(arguments));
        form.show();
        QTRY_VERIFY(writing());
        // A re-encode runs FFmpeg once, as the encoder; a.mp3 is decoded in the program.
        QTRY_COMPARE(FfmpegStub::runs(m_program.path()), 1);

        // "Save As..." starts no second join while this one runs.
        m_prompts.saveAnswers.enqueue(file(QStringLiteral("second")));
        // The answer is queued beforehand so that a wrongly shown prompt would be answered and
        // recorded, and the next check would fail.
        form.startJoin();
        QVERIFY(m_prompts.ofKind(QStringLiteral("save")).isEmpty());

        // Closing asks, stops FFmpeg, removes what it wrote, and the program ends with a failure status.
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        form.close();
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!QFile::exists(output));
        // The pattern lacks the ".part" ending used in writing(), so a leftover under another
        // ending is caught too.
        QVERIFY(QDir(m_files.path())
                    .entryList({QStringLiteral(".cli.mp3.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
        QVERIFY(QFile::exists(file(QStringLiteral("list.txt")))); // the list is the user's
        QCOMPARE(form.exitCode(), 1);
        QCOMPARE(FfmpegStub::runs(m_program.path()), 1); // nothing more was started
        // The stub lies in the program's folder, so it is removed before another test can find it
        // there.
        FfmpegStub::remove(m_program.path());
    }
};

// Provides main() with the application object that widgets need. The .moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCommandLineList)
#include "tst_commandlinelist.moc"
