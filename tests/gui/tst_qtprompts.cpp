#include "QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Works through modal dialogs as they open, one step for each new dialog in front.
class DialogDriver final : public QObject
{
public:
    using Step = std::function<bool(QWidget* dialog)>; // false: not the dialog this step waits for

    explicit DialogDriver(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogDriver::poll);
        m_poll.start(20);
    }

    bool isDone() const { return m_steps.isEmpty(); }

    // Types `name` into a file dialog showing `folder`, and presses Enter.
    static Step type(const QString& folder, const QString& name)
    {
        return [folder, name](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            auto* edit = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!edit)
                return false;
            files->setDirectory(folder);
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        };
    }

    // Notes a question's text and answers it.
    static Step answer(QMessageBox::StandardButton button, QStringList* texts)
    {
        return [button, texts](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return false;
            texts->append(box->text());
            box->button(button)->click();
            return true;
        };
    }

    // Presses the button of a box that bears `caption`.
    static Step press(const QString& caption)
    {
        return [caption](QWidget* dialog) {
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == caption) {
                    button->click();
                    return true;
                }
            }
            return false;
        };
    }

    // Notes the folder a file dialog shows, and closes it without a choice.
    static Step folderOf(QString* folder)
    {
        return [folder](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files)
                return false;
            *folder = files->directory().absolutePath();
            files->reject();
            return true;
        };
    }

    // Closes a file dialog without a choice.
    static Step cancel()
    {
        return [](QWidget* dialog) {
            if (!qobject_cast<QFileDialog*>(dialog))
                return false;
            qobject_cast<QFileDialog*>(dialog)->reject();
            return true;
        };
    }

private:
    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (m_steps.isEmpty() || !dialog || dialog == m_last || !dialog->isVisible())
            return;
        if (m_steps.constFirst()(dialog)) {
            m_last = dialog;
            m_steps.removeFirst();
        }
    }

    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QTimer m_poll;
};

} // namespace

// The desktop's real dialogs, answered by key presses.
class TestQtPrompts final : public QObject
{
    Q_OBJECT

private:
    // Presses `key` in the modal dialog that is about to open.
    static void pressInNextDialog(Qt::Key key)
    {
        QTimer::singleShot(0, [key] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QTest::keyClick(QApplication::activeModalWidget(), key);
        });
    }

private slots:
    void enterAnswersYesAndEscapeNot()
    {
        QtPrompts prompts;
        pressInNextDialog(Qt::Key_Return);
        QVERIFY(prompts.confirm(QStringLiteral("Really?")));

        pressInNextDialog(Qt::Key_Escape);
        QVERIFY(!prompts.confirm(QStringLiteral("Really?")));
    }

    // The name typed gets the format's extension before the dialog asks about replacing a file, so the
    // question is about the file that will be written; "No" goes back to the dialog.
    void savingAsksAboutTheFileThatWillBeWritten()
    {
        QTemporaryDir folder;
        QFile existing(folder.filePath(QStringLiteral("report.mp3")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QtPrompts prompts;
        const Prompts::SaveFileRequest request{QStringLiteral("output.mp3"), {QStringLiteral("mp3")}, {}};

        QStringList questions;
        DialogDriver no({DialogDriver::type(folder.path(), QStringLiteral("report")),
                         DialogDriver::answer(QMessageBox::No, &questions), DialogDriver::cancel()});
        QCOMPARE(prompts.saveFileName(request), QString());
        QVERIFY(no.isDone());

        DialogDriver yes({DialogDriver::type(folder.path(), QStringLiteral("report")),
                          DialogDriver::answer(QMessageBox::Yes, &questions)});
        QCOMPARE(prompts.saveFileName(request), folder.filePath(QStringLiteral("report.mp3")));
        QVERIFY(yes.isDone());
        QCOMPARE(questions.size(), 2);
        for (const QString& question : std::as_const(questions))
            QVERIFY2(question.startsWith(QLatin1String("report.mp3 already exists")), qPrintable(question));

        // A new name is taken without a question.
        DialogDriver fresh({DialogDriver::type(folder.path(), QStringLiteral("fresh"))});
        QCOMPARE(prompts.saveFileName(request), folder.filePath(QStringLiteral("fresh.mp3")));
        QCOMPARE(questions.size(), 2);
    }

    // The problems' box answers with the button pressed; closed, with its last one (which leaves things as
    // they are).
    void choiceAnswersTheButtonPressed()
    {
        QtPrompts prompts;
        Prompts::ChoiceRequest request;
        request.caption = QStringLiteral("WARNING");
        request.text = QStringLiteral("The files cannot be joined as they are:");
        request.details = QStringLiteral("every line");
        request.buttons = {QStringLiteral("Remove These Files"), QStringLiteral("Tick Re-encode"),
                           QStringLiteral("Cancel")};
        DialogDriver tick({DialogDriver::press(QStringLiteral("Tick Re-encode"))});
        QCOMPARE(prompts.choose(request), 1);
        QVERIFY(tick.isDone());
        DialogDriver remove({DialogDriver::press(QStringLiteral("Remove These Files"))});
        QCOMPARE(prompts.choose(request), 0);
        pressInNextDialog(Qt::Key_Escape);
        QCOMPARE(prompts.choose(request), 2);
    }

    void theSaveDialogOpensInTheFolderAsked()
    {
        QTemporaryDir folder;
        QtPrompts prompts;
        QString shown;
        DialogDriver look({DialogDriver::folderOf(&shown)});
        QCOMPARE(prompts.saveFileName(
                     {QStringLiteral("The Test Book.mp3"), {QStringLiteral("mp3")}, folder.path()}),
                 QString());
        QVERIFY(look.isDone());
        QCOMPARE(shown, QDir(folder.path()).absolutePath());
    }
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
