/*
 * Drives the main window through the ways files get into the source list: the file dialog, the
 * folder dialog, a drop and a direct call of addFile. The tests write small files into the test
 * folder, queue the answers the dialogs will give, trigger the action and compare the model's
 * paths and size texts. Answers have to be queued before the trigger, because the results are
 * checked straight after it. A new window and cleared records for each test keep the exact counts
 * of shown dialogs valid.
 */
#include "MainWindow.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "TestFiles.h"
#include "WindowTestBase.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestFiles;

namespace {

// Cells are read as display text, so sizes come back formatted, as in "1,234,567".
QStringList column(const SourceListModel& model, int col)
{
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r)
        values.append(model.index(r, col).data().toString());
    return values;
}

} // namespace

// QObject has to stay the first base class, as moc requires.
class TestAddingFiles final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    SourceListModel& model() { return m_form->sourceList(); }

private slots:
    // The expected sizes are grouped with commas, so the locale is fixed before the first window
    // opens and the machine's regional settings can't change them.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        clearRecords();
        openWindow();
    }

    void cleanup() { closeWindow(); }

    void addFilesTakesEveryChosenFileInNaturalOrder()
    {
        touch(file(QStringLiteral("Part 10.opus")), 10);
        touch(file(QStringLiteral("notes.txt")), 1234567);
        touch(file(QStringLiteral("part 9.mp3")), 0);
        // As picked, one after another; the list takes them as the folder shows them.
        const QStringList picked{file(QStringLiteral("Part 10.opus")), file(QStringLiteral("notes.txt")),
                                 file(QStringLiteral("part 9.mp3")), file(QStringLiteral("gone.mp3")),
                                 file(QStringLiteral("part 9.mp3"))};
        // Case is ignored and numbers count by value, so "part 9" comes before "Part 10". The file
        // picked twice stays in twice, and the one that doesn't exist is kept too.
        const QStringList chosen{file(QStringLiteral("gone.mp3")), file(QStringLiteral("notes.txt")),
                                 file(QStringLiteral("part 9.mp3")), file(QStringLiteral("part 9.mp3")),
                                 file(QStringLiteral("Part 10.opus"))};
        m_prompts.openAnswers.enqueue(picked);
        m_form->ui().addFilesTool->trigger(); // the toolbar runs the menu entry

        const auto dialogs = m_prompts.ofKind(QStringLiteral("open"));
        QCOMPARE(dialogs.size(), 1);
        const QStringList filters = dialogs[0].request.toStringList();
        QCOMPARE(filters.size(), 2);
        QVERIFY(
            filters[0].startsWith(QLatin1String("Supported Files (*.mp3 *.wav *.m4a *.wma *.flac *.webm")));
        QVERIFY(filters[0].contains(QLatin1String("*.opus")));
        QVERIFY(filters[0].endsWith(QLatin1String("*.flv *.f4v)")));
        QCOMPARE(filters[1], QStringLiteral("All Files (*)"));

        QCOMPARE(model().paths(), chosen);
        // The missing gone.mp3 shows -1, which sets it apart from the empty part 9.mp3 with 0.
        QCOMPARE(column(model(), SourceListModel::SizeColumn),
                 (QStringList{QStringLiteral("-1"), QStringLiteral("1,234,567"), QStringLiteral("0"),
                              QStringLiteral("0"), QStringLiteral("10")}));
    }

    void cancelledDialogsAddNothing()
    {
        // No answer is queued, so both dialogs end as cancelled, yet they are still recorded in
        // shown.
        m_form->ui().addFilesAction->trigger();
        m_form->ui().addFolderAction->trigger();
        QCOMPARE(model().rowCount(), 0);
        QCOMPARE(m_prompts.shown.size(), 2);
    }

    void addFolderScansEachChosenFolderInTurn()
    {
        const QString c = file(QStringLiteral("C"));
        const QString d = file(QStringLiteral("D"));
        QVERIFY(QDir().mkpath(c));
        QVERIFY(QDir().mkpath(d));
        touch(c + QLatin1String("/c.mp3"));
        touch(d + QLatin1String("/d.wav"));
        // A folder scan passes over this file, although the file dialog takes a .txt picked by
        // hand.
        touch(d + QLatin1String("/d.txt"));

        QSignalSpy status(&m_form->listActions(), &SourceListActions::statusText);
        m_prompts.folderAnswers.enqueue({c, d});
        m_form->ui().addFolderTool->trigger();
        QCOMPARE(model().paths(), (QStringList{c + QLatin1String("/c.mp3"), d + QLatin1String("/d.wav")}));
        // Two folders give four signals; the first pair is the loading text and the empty text
        // that clears it.
        QCOMPARE(status.size(), 4);
        QCOMPARE(status[0][0].toString(), QStringLiteral("Loading Files..."));
        QCOMPARE(status[1][0].toString(), QString());
        QCOMPARE(m_form->statusText(), QString());

        // The next dialog opens where the last scan was.
        m_form->ui().addFolderAction->trigger();
        const auto dialogs = m_prompts.ofKind(QStringLiteral("folders"));
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs[0].caption, QStringLiteral("Select folder:"));
        QCOMPARE(dialogs[0].text, QStringLiteral("Select"));
        QCOMPARE(dialogs[0].request.toString(), QString());
        // The start folder is D, which was scanned last, and not C. No answer is left for this
        // second dialog, but its request is recorded all the same.
        QCOMPARE(dialogs[1].request.toString(), d);
    }

    void dropsAreTakenInTheirOrderAnywhereOnTheWindow()
    {
        const QString one = file(QStringLiteral("one"));
        const QString two = file(QStringLiteral("two"));
        QVERIFY(QDir().mkpath(one));
        QVERIFY(QDir().mkpath(two));
        touch(one + QLatin1String("/1.mp3"));
        touch(two + QLatin1String("/2.flac"));
        touch(file(QStringLiteral("SONG.MP3")), 5);
        touch(file(QStringLiteral("x.m4a")), 6);
        touch(file(QStringLiteral("readme.txt")), 7);
        // A path far longer than 255 characters is taken whole.
        QString deep = file(QStringLiteral("deep"));
        // Pieces of 35 characters are added until the path has at least 320. Single folder names
        // stay short, because file systems limit those separately.
        while (deep.size() < 320)
            deep += QLatin1String("/a-long-folder-name-for-a-long-path");
        QVERIFY(QDir().mkpath(deep));
        touch(deep + QLatin1String("/long.wav"));

        QMimeData mime;
        // Files and folders are mixed out of alphabetical order on purpose: a folder's content
        // must land at the folder's place in the drop. The .txt file and the address that isn't
        // local are left out, while the suffix in capitals is accepted.
        mime.setUrls({QUrl::fromLocalFile(file(QStringLiteral("SONG.MP3"))), QUrl::fromLocalFile(one),
                      QUrl::fromLocalFile(file(QStringLiteral("readme.txt"))), QUrl::fromLocalFile(two),
                      QUrl::fromLocalFile(file(QStringLiteral("x.m4a"))),
                      QUrl::fromLocalFile(deep + QLatin1String("/long.wav")),
                      QUrl(QStringLiteral("https://example.invalid/remote.mp3"))});
        QWidget* target = m_form->ui().sourceView->viewport();
        m_form->show();
        // The enter event has to come first and be accepted, since Qt hands a drop to the widget
        // that took the drag.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);

        QCOMPARE(model().paths(),
                 (QStringList{file(QStringLiteral("SONG.MP3")), one + QLatin1String("/1.mp3"),
                              two + QLatin1String("/2.flac"), file(QStringLiteral("x.m4a")),
                              deep + QLatin1String("/long.wav")}));
    }

    void sizesShowWithThousandsSeparators()
    {
        // This size is above 4,294,967,295, so it would come out wrong if it passed through a
        // 32-bit integer anywhere.
        touch(file(QStringLiteral("huge.wav")), 5000000000LL);
        m_form->listActions().addFile(file(QStringLiteral("huge.wav")));
        QCOMPARE(model().index(0, SourceListModel::SizeColumn).data().toString(),
                 QStringLiteral("5,000,000,000"));
    }
};

QTEST_MAIN(TestAddingFiles)
#include "tst_addingfiles.moc"
