/*
 * Builds a TAppForm from a context that carries a chosen argument list, then checks the rows,
 * status text, beeps and exit code that result. Input files go into one temporary folder, and a
 * second one is handed to every context. Both folders and the recording shell live as long as the
 * test object, so files made by one test are still there for the next.
 */
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "SourceListModel.h"
#include "TAppForm.h"
#include "TestAppContext.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The command line as the window takes it when there is a display.
class TestListForm final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_program;
    QTemporaryDir m_files;
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;

    QString file(const QString& name) const { return m_files.filePath(name); }

    void touch(const QString& name) { TestFiles::touch(file(name)); }

    std::unique_ptr<AppContext> contextWith(const QStringList& arguments)
    {
        auto context = TestAppContext::make(m_program.path(), m_prompts, m_shell);
        context->arguments = arguments;
        return context;
    }

private slots:
    // Qt Test runs this before each test function. Without it the beep counts would add up from
    // test to test.
    void init() { m_shell.calls.clear(); }

    void filesAndFoldersInArgumentOrder()
    {
        touch(QStringLiteral("first.mp3"));
        touch(QStringLiteral("album/b.flac"));
        touch(QStringLiteral("album/notes.txt"));
        touch(QStringLiteral("list.txt"));
        touch(QStringLiteral("voice.opus"));
        touch(QStringLiteral("second folder/c.wav"));
        // Six arguments give four rows: the folder album yields only b.flac, list.txt and
        // voice.opus yield nothing, and missing.MP3 gets a row although no such file exists.
        const auto context =
            contextWith({file(QStringLiteral("first.mp3")), file(QStringLiteral("album")),
                         file(QStringLiteral("list.txt")), file(QStringLiteral("missing.MP3")),
                         file(QStringLiteral("voice.opus")), file(QStringLiteral("second folder"))});
        TAppForm form(*context);
        // Rows may arrive after the constructor has returned, so this keeps the event loop running
        // until the count fits. The checks below rely on that.
        QTRY_COMPARE(form.sourceList().rowCount(), 4);
        QCOMPARE(
            form.sourceList().paths(),
            (QStringList{file(QStringLiteral("first.mp3")), file(QStringLiteral("album/b.flac")),
                         file(QStringLiteral("missing.MP3")), file(QStringLiteral("second folder/c.wav"))}));
        // Row 2 is missing.MP3, which has no size on disk.
        QCOMPARE(form.sourceList().rows().at(2).sizeText, QStringLiteral("-1"));
        QCOMPARE(m_shell.beeps(), 0);
    }

    void nothingAddedBeepsAndSaysSo()
    {
        touch(QStringLiteral("readme.txt"));
        // Neither an existing text file nor an option without its value becomes a row, so the
        // whole command line counts as invalid.
        const auto context = contextWith({file(QStringLiteral("readme.txt")), QStringLiteral("-input")});
        TAppForm form(*context);
        QTRY_COMPARE(form.statusText(), QStringLiteral("Invalid Command Line Arguments!"));
        QCOMPARE(m_shell.beeps(), 1);
        QCOMPARE(form.sourceList().rowCount(), 0);
    }

    void pairedFormWithAMissingListStaysOpen()
    {
        const auto context = contextWith({QStringLiteral("-input"), file(QStringLiteral("gone.txt")),
                                          QStringLiteral("-output"), file(QStringLiteral("out.mp3"))});
        TAppForm form(*context);
        form.show();
        QTRY_COMPARE(form.statusText(), QStringLiteral("File not found!"));
        QVERIFY(form.isVisible());
        // The missing list itself stays as the single row, and the failure shows in the exit code
        // while the window remains open.
        QCOMPARE(form.sourceList().paths(), QStringList{file(QStringLiteral("gone.txt"))});
        QCOMPARE(form.exitCode(), 1);
    }
};

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
