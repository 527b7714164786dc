#include "ListCommands.h"
#include "ListHistory.h"
#include "RecordingShell.h"
#include "RowSelectionModel.h"
#include "ScriptedPrompts.h"
#include "SourceListModel.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The context menu's commands on real files, with the desktop's trash under this test's own XDG_DATA_HOME.
class TestItemCommands final : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() for each test; dropping the old object also deletes its folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    SourceListModel m_model;
    RowSelectionModel m_selection{&m_model};
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;
    // Declared last because it is constructed from the four members above, and so it is also
    // destroyed before them.
    ListCommands m_commands{m_model, m_selection, m_prompts, m_shell};

    QString file(const QString& name) const { return m_dir->filePath(name); }

    QString make(const QString& name)
    {
        QFile f(file(name));
        // Stops with qFatal, since QVERIFY returns without a value on failure and so does not fit
        // a function that returns a string. The five bytes of "audio" must all be accepted; f then
        // closes as the function returns, so callers get a finished file.
        if (!f.open(QIODevice::WriteOnly) || f.write("audio") != 5)
            qFatal("cannot create %s", qPrintable(name));
        return file(name);
    }

    void selectRows(const QList<int>& rows)
    {
        // Select only adds to what is selected, so without this clearing the rows of an earlier
        // call would still count.
        m_selection.clearSelection();
        for (int r : rows)
            m_selection.select(m_model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Assumes that the trash kept the file's own name, which holds only while no file of that name
    // is there already; init() empties the trash for this reason.
    QString trashed(const QString& name) const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash/files/") + name;
    }

private slots:
    void init()
    {
        // Succeeds too when there is no trash folder yet, as before the first file is trashed.
        QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash")).removeRecursively());
        // Beside the trash, on the same file system, as a user's files usually are.
        m_dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("XDG_DATA_HOME") +
                                                QLatin1String("/../files-XXXXXX"));
        QVERIFY(m_dir->isValid());
        m_model.clear();
        m_prompts.shown.clear();
        // An answer left unused by one test would otherwise be given to the first question of the
        // next.
        m_prompts.questionAnswers.clear();
        m_shell.calls.clear();
    }

    void nothingSelectedDoesNothing()
    {
        m_model.appendPaths({make(QStringLiteral("a.mp3"))});
        m_commands.openSelected();
        m_commands.showSelectedInFolder();
        m_commands.showSelectedProperties();
        m_commands.removeSelected();
        m_commands.trashSelected();
        QVERIFY(m_shell.calls.isEmpty());
        // No answer is queued either: with nothing selected, trashing has to end before it asks.
        QVERIFY(m_prompts.shown.isEmpty());
        QCOMPARE(m_model.rowCount(), 1);
    }

    void openShowAndPropertiesPerFileAndBeepForTheVanished()
    {
        const QString a = make(QStringLiteral("a.mp3"));
        const QString b = make(QStringLiteral("b b.mp3"));
        const QString c = make(QStringLiteral("c.mp3"));
        m_model.appendPaths({a, b, c, file(QStringLiteral("gone.mp3")), m_dir->path()});
        selectRows({0, 1, 2, 3, 4});

        m_commands.openSelected();
        QCOMPARE(m_shell.callsOf(QStringLiteral("openUrl")).size(), 3);
        // The name with a space checks the conversion: openUrl gets a file URL, while
        // showInFileManager below gets the plain path.
        QCOMPARE(m_shell.callsOf(QStringLiteral("openUrl"))[1].target, QUrl::fromLocalFile(b).toString());
        QCOMPARE(m_shell.beeps(), 2); // the missing file, and the folder: neither is a file
        m_commands.showSelectedInFolder();
        QCOMPARE(m_shell.callsOf(QStringLiteral("showInFileManager")).size(), 3);
        QCOMPARE(m_shell.callsOf(QStringLiteral("showInFileManager"))[2].target, c);
        m_commands.showSelectedProperties();
        QCOMPARE(m_shell.callsOf(QStringLiteral("showFileProperties")).size(), 3);
        // Beeps add up over the test: 2 from opening, then 4 more from the other two commands,
        // which meet the same missing file and folder.
        QCOMPARE(m_shell.beeps(), 6);
    }

    void removeFromListNeverTouchesFiles()
    {
        const QString a = make(QStringLiteral("a.mp3"));
        m_model.appendPaths({a, a, file(QStringLiteral("b.mp3"))});
        selectRows({0, 2});
        m_commands.removeSelected();
        // Removal goes by row, not by path: of the rows a, a, b.mp3, rows 0 and 2 go and the
        // second a stays.
        QCOMPARE(m_model.paths(), QStringList{a});
        QVERIFY(QFile::exists(a));
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void recyclingRemovesEveryRowOfTheFile()
    {
        const QString song = make(QStringLiteral("song.mp3"));
        const QString other = make(QStringLiteral("other.mp3"));
        const QString otherSpelling = m_dir->path() + QLatin1String("/./song.mp3");
        m_model.appendPaths({song, other, song, otherSpelling, song, file(QStringLiteral("SONG.mp3"))});
        // Only row 2 is selected, yet rows 0, 2 and 4 go, because they hold exactly the same path
        // string. Row 3 reaches the same file through "/./" and row 5 differs in case, so neither
        // matches.
        selectRows({2});
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        m_commands.trashSelected();

        const auto questions = m_prompts.ofKind(QStringLiteral("question"));
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].text,
                 QStringLiteral("Do you really want to send the selected item(s) to Recycle Bin?"));
        QCOMPARE(questions[0].caption, QStringLiteral("Confirmation"));
        QCOMPARE(questions[0].buttonCaptions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));

        QVERIFY(!QFile::exists(song));
        QVERIFY(QFile::exists(trashed(QStringLiteral("song.mp3"))));
        // Rows spelled otherwise stay, although the file is gone.
        QCOMPARE(m_model.paths(), (QStringList{other, otherSpelling, file(QStringLiteral("SONG.mp3"))}));
        QVERIFY(!m_selection.hasSelection());
        QFile info(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash/info/song.mp3.trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QByteArray infoText = info.readAll();
        // The path is percent-encoded except for its slashes. Only the start is compared, as the
        // deletion date changes with each run.
        const QByteArray expectedStart =
            "[Trash Info]\nPath=" + QUrl::toPercentEncoding(song, "/") + "\nDeletionDate=";
        QVERIFY2(infoText.startsWith(expectedStart), infoText.constData());
    }

    // Moving a file to the trash is no step of the list's history: no undo brings back a row whose file has
    // gone, and the steps around it still act on the rows that are there.
    void trashIsNoStepOfTheHistory()
    {
        const QString a = make(QStringLiteral("a.mp3"));
        const QString b = make(QStringLiteral("b.mp3"));
        const QString c = make(QStringLiteral("c.mp3"));
        m_model.appendPaths({a, b, c});
        selectRows({1});
        m_commands.removeSelected();
        QUndoStack& steps = m_commands.history().stack();
        const qsizetype stepsBefore = steps.count();
        selectRows({0});
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        m_commands.trashSelected();
        // The list went from a, b, c to a, c by the removal, and to c by the trashing.
        QCOMPARE(m_model.paths(), QStringList{c});
        QCOMPARE(steps.count(), stepsBefore);

        QCOMPARE(steps.undoText(), QStringLiteral("Remove 1 File"));
        steps.undo();
        // Undoing the removal puts b back before c, although a, which used to stand above it, has
        // gone.
        QCOMPARE(m_model.paths(), (QStringList{b, c}));
        QCOMPARE(steps.undoText(), QStringLiteral("Add 3 Files"));
        steps.undo();
        QCOMPARE(m_model.rowCount(), 0);
        steps.redo();
        // Redoing the addition restores b and c, the two rows its undo took out, and not the three
        // paths first added.
        QCOMPARE(m_model.paths(), (QStringList{b, c}));
    }

    void recyclingAnsweredNoChangesNothingButTheSelection()
    {
        const QString a = make(QStringLiteral("a.mp3"));
        m_model.appendPaths({a});
        selectRows({0});
        m_prompts.questionAnswers.enqueue(Prompts::Answer::No);
        m_commands.trashSelected();
        QVERIFY(QFile::exists(a));
        QCOMPARE(m_model.rowCount(), 1);
        // Answering No still clears the selection, so a second trashSelected() would find nothing
        // to act on.
        QVERIFY(!m_selection.hasSelection());
    }

    void filesThatCannotGoStayQuietly()
    {
        const QString locked = make(QStringLiteral("locked.mp3"));
        const QString vanished = file(QStringLiteral("vanished.mp3"));
        m_model.appendPaths({locked, vanished});
        selectRows({0, 1});
        // Read-only for the user: the file cannot be moved out of its folder.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        m_prompts.questionAnswers.enqueue(Prompts::Answer::Yes);
        {
            // Permission bits do not hold back root, so the command runs within the lifetime of
            // asUser.
            TestEnvironment::Unprivileged asUser;
            m_commands.trashSelected();
        }
        // Comes before the checks, because a failing check leaves the function at once and the
        // folder could then not be emptied when m_dir is replaced.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::exists(locked));
        // A row goes only when its file was really moved, so even the path with no file behind it
        // stays after a Yes.
        QCOMPARE(m_model.paths(), (QStringList{locked, vanished}));
        QCOMPARE(m_prompts.shown.size(), 1); // the question, nothing else
        QCOMPARE(m_shell.beeps(), 0);
    }

    void selectAllAndClear()
    {
        // Neither file is created: selecting and clearing work on rows alone.
        m_model.appendPaths({file(QStringLiteral("x.mp3")), file(QStringLiteral("y.mp3"))});
        m_commands.selectAll();
        QVERIFY(m_selection.isRowSelectedAt(0) && m_selection.isRowSelectedAt(1));
        m_commands.clear();
        QCOMPARE(m_model.rowCount(), 0);
        m_commands.clear(); // an empty list stays empty
        QCOMPARE(m_model.rowCount(), 0);
    }
};

// Builds a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestItemCommands)
#include "tst_itemcommands.moc"
