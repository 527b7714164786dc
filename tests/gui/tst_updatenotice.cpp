/*
 * Checks the update notice from its creation to its closing, against a shell that records calls
 * instead of opening anything. Each test builds a notice, and all but the first stop its timers,
 * show it at once and then make the ticks, pointer positions and mouse events themselves. What
 * they check is the notice's visibility, mask, position and colours, and the calls the shell
 * recorded. The shell is shared by all tests, so its record is emptied before each one.
 */
#include "QuietPlatform.h"
#include "RecordingShell.h"
#include "UpdateNotice.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// The address expected whenever the download address is not one the notice opens.
const QString kHome = QStringLiteral("http://tarnwick.example");

// Stops the notice's own clocks so that the test drives every tick.
void stopTimers(UpdateNotice& notice)
{
    for (QTimer* timer : notice.findChildren<QTimer*>())
        timer->stop();
}

// Delivers one mouse event synchronously, so its effect can be checked on the next line. The local
// position is worked out afresh from the global one on each call, which keeps it right after a
// drag has moved the window.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& global)
{
    // A release no longer counts its own button among those held, while a press and a move do.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // In Qt a move is caused by no button; what is held down is told only by the set of buttons.
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestUpdateNotice final : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_quiet; // the notice uses window masks
    RecordingShell m_shell;
    QWidget m_mainWindow;

    // The caller owns the notice, which is gone by the end of the test, while the shell and main
    // window it was given live on in the test object.
    std::unique_ptr<UpdateNotice>
    notice(const QString& downloadUrl = QStringLiteral("https://dl.example/cs-1.4.exe"))
    {
        return std::make_unique<UpdateNotice>(UpdateNotice::Content{QStringLiteral("Chainwave Studio"),
                                                                    QStringLiteral("1.4"), downloadUrl,
                                                                    kHome},
                                              m_shell, &m_mainWindow);
    }

    // Shows the notice as its first tick does and waits for the animation to end.
    static void showNow(UpdateNotice& n)
    {
        n.reveal();
        QTRY_VERIFY(n.isVisible());
        // The animation works through the mask, so an empty one means the whole window shows.
        // Visibility is awaited first because the mask is also empty before the animation.
        QTRY_VERIFY(n.mask().isEmpty());
    }

private slots:
    // Qt Test calls this before every row of a data-driven test too, so a row never sees the calls
    // of the one before.
    void init() { m_shell.calls.clear(); }

    void createdInTheTopRightCornerAndShownByItsFirstTick()
    {
        auto n = notice();
        // No event loop has run since the notice was made, so its timer cannot have fired yet.
        QVERIFY(!n->isVisible());
        QCOMPARE(n->findChild<QLabel*>(QStringLiteral("heading"))->text(),
                 QStringLiteral("UPDATE AVAILABLE"));
        QCOMPARE(n->findChild<QLabel*>(QStringLiteral("link"))->text(),
                 QStringLiteral("Click to download Chainwave Studio 1.4"));
        QCOMPARE(n->size(), QSize(320, 68));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Five pixels from the top and right edges: on a screen 1920 wide starting at 0,0 this is
        // 1595,5.
        QCOMPARE(n->pos(), QPoint(screen.x() + screen.width() - 320 - 5, screen.y() + 5));
        const Qt::WindowFlags flags = n->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // Window types share bits, so the type is masked out and compared whole; a splash screen
        // would also pass testFlag(Qt::Tool).
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // no task-bar entry
        QVERIFY(n->testAttribute(Qt::WA_ShowWithoutActivating));

        // Its own 1-ms timer shows it, growing from its centre.
        QTRY_VERIFY(n->isVisible());
        QTRY_VERIFY(n->mask().isEmpty());
        QCOMPARE(n->pos(), QPoint(screen.x() + screen.width() - 320 - 5, screen.y() + 5));
    }

    void closesItselfAtTheEleventhTick()
    {
        auto n = notice();
        stopTimers(*n);
        showNow(*n);
        for (int tick = 1; tick <= 10; ++tick)
            n->countDown();
        QVERIFY(n->isVisible());
        n->countDown();
        // Collapses to its centre, then closes.
        QVERIFY(n->isVisible());
        // The collapse needs the event loop, which runs only while this line waits; that is why
        // the notice was still visible just above.
        QTRY_VERIFY(!n->isVisible());
        QVERIFY(m_shell.calls.isEmpty());
    }

    void closeButtonEndsItAtOnce()
    {
        auto n = notice();
        stopTimers(*n);
        showNow(*n);
        QTest::mouseClick(n->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        // Checked without waiting: the button skips the collapse that a timed-out notice goes
        // through.
        QVERIFY(!n->isVisible());
        QVERIFY(n->mask().isEmpty());
        QVERIFY(m_shell.calls.isEmpty());
        QVERIFY(!n->findChild<QTimer*>(QStringLiteral("closeTimer"))->isActive());
    }

    void clickOnTheTextOpensTheAddress_data()
    {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << QStringLiteral("https://dl.example/cs-1.4.exe")
                               << QStringLiteral("https://dl.example/cs-1.4.exe");
        // The scheme is matched without regard to case, and the address is opened with it in lower
        // case.
        QTest::newRow("http in capitals")
            << QStringLiteral("HTTP://dl.example/a") << QStringLiteral("http://dl.example/a");
        QTest::newRow("empty: home page") << QString() << kHome;
        QTest::newRow("local path") << QStringLiteral("/usr/bin/xterm") << kHome;
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << kHome;
        QTest::newRow("other scheme") << QStringLiteral("smb://host/share/setup.exe") << kHome;
        // An allowed scheme is not enough: the three slashes leave the host empty.
        QTest::newRow("no host") << QStringLiteral("https:///x") << kHome;
    }

    void clickOnTheTextOpensTheAddress()
    {
        QFETCH(QString, downloadUrl);
        QFETCH(QString, opened);
        auto n = notice(downloadUrl);
        stopTimers(*n);
        showNow(*n);
        QTest::mouseClick(n->findChild<QLabel*>(QStringLiteral("link")), Qt::LeftButton);
        // Must come before the next check, which reads the first call and needs one to exist.
        QCOMPARE(m_shell.callsOf(QStringLiteral("openUrl")).size(), 1);
        QCOMPARE(m_shell.calls.constFirst().target, opened);
        QVERIFY(!n->isVisible());
    }

    void textTakesTheHighlightColourUnderThePointer()
    {
        auto n = notice();
        stopTimers(*n);
        showNow(*n);
        auto* label = n->findChild<QLabel*>(QStringLiteral("link"));
        QPoint pointer = label->mapToGlobal(label->rect().center());
        // The pointer is captured by reference, so assigning to it below moves the pointer the
        // notice sees.
        n->setPointerSource([&pointer] { return pointer; });
        const QPalette style = QGuiApplication::palette();
        // With equal colours the comparisons below could not tell the two states apart.
        QVERIFY(style.color(QPalette::Highlight) != style.color(QPalette::WindowText));

        n->trackHover();
        QCOMPARE(label->palette().color(QPalette::WindowText), style.color(QPalette::Highlight));
        // One pixel outside the label's top left corner, the nearest miss.
        pointer = label->mapToGlobal(QPoint(-1, -1));
        n->trackHover();
        QCOMPARE(label->palette().color(QPalette::WindowText), style.color(QPalette::WindowText));
        // Shown, the notice follows the pointer by itself.
        n->findChild<QTimer*>(QStringLiteral("hoverTimer"))->start();
        pointer = label->mapToGlobal(label->rect().center());
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), style.color(QPalette::Highlight));
    }

    void dragging_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("panel, left") << QStringLiteral("frame") << Qt::LeftButton << true;
        QTest::newRow("panel, middle") << QStringLiteral("frame") << Qt::MiddleButton << true;
        QTest::newRow("panel, right") << QStringLiteral("frame") << Qt::RightButton << false;
        QTest::newRow("icon") << QStringLiteral("icon") << Qt::LeftButton << true;
        QTest::newRow("heading") << QStringLiteral("heading") << Qt::LeftButton << true;
        QTest::newRow("close column") << QStringLiteral("closeColumn") << Qt::LeftButton << true;
        // The link is kept for clicking, so pressing it does not take hold of the window.
        QTest::newRow("link text") << QStringLiteral("link") << Qt::LeftButton << false;
    }

    void dragging()
    {
        QFETCH(QString, surface);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        auto n = notice();
        stopTimers(*n);
        showNow(*n);
        auto* target = n->findChild<QWidget*>(surface);
        QVERIFY(target);
        const QPoint start = n->pos();
        const QPoint grab = target->mapToGlobal(QPoint(2, target->height() - 3));
        sendMouse(target, QEvent::MouseButtonPress, button, grab);
        sendMouse(target, QEvent::MouseMove, button, grab + QPoint(-30, 20));
        sendMouse(target, QEvent::MouseMove, button, grab + QPoint(-50, 25));
        // The window follows the distance from the press, not the sum of the moves: -50,25 and not
        // -80,45.
        QCOMPARE(n->pos(), moves ? start + QPoint(-50, 25) : start);
        sendMouse(target, QEvent::MouseButtonRelease, button, grab + QPoint(-50, 25));
        // Released: moving the mouse no longer moves the window.
        sendMouse(target, QEvent::MouseMove, Qt::NoButton, grab + QPoint(-90, 60));
        QCOMPARE(n->pos(), moves ? start + QPoint(-50, 25) : start);
        // For the link row this also shows that a press released elsewhere is no click: grabbed at
        // x 2, it is let go at x -48 of the label.
        QVERIFY(m_shell.calls.isEmpty());
    }
};

// Creates the QApplication before the test object, which holds a widget as a member and so needs
// one.
QTEST_MAIN(TestUpdateNotice)
#include "tst_updatenotice.moc"
