#include "QtPrompts.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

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
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
