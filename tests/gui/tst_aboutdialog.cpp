/*
 * Drives the About box through its real widgets, found by object name, and checks its layout,
 * animations, links, licence lookup, dragging and closing. Most tests build a Box, which holds the
 * dialog, on a program folder, prompts and shell shared by the whole class; init() resets these
 * before each run, so a test sees only its own calls. MenuWatch closes menus by itself, since
 * nobody is there to do it. The two popup helpers, slideIntervalMs and PopupMemory, are also
 * tested directly with chosen numbers. main() sets up two screens of different DPI, which the
 * screen change test relies on.
 */
#include "AboutDialog.h"
#include "AppContext.h"
#include "MainWindow.h"
#include "PopupMemory.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "SlideTimer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

// Ends in a slash because the links test appends its paths as plain text.
const QString kSite = QStringLiteral("https://site.example/");

// An About box over a program folder of the test's own, shown on the standard screen.
struct Box
{
    // The folder is the one the License entry starts from when it looks for license.txt.
    Box(ScriptedPrompts& prompts, RecordingShell& shell, const QString& programFolder)
        : box({QStringLiteral("Chainwave Studio"), QStringLiteral("1.3"), kSite, programFolder}, prompts,
              shell)
    {}

    // Finds a child by both type and object name. A missing one ends the whole run, so callers use
    // the result without a null check; renaming a part in the dialog breaks the tests here.
    template<class T> T* part(const char* name)
    {
        T* found = box.findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("the About box has no %s", name);
        return found;
    }

    // False means that the window was not exposed in time; tests that press, drag or grab need it
    // on the screen first.
    bool show()
    {
        box.show();
        return QTest::qWaitForWindowExposed(&box);
    }

    // Presses a mouse button on the window at `at` (window coordinates), moves by `by` and releases.
    void drag(Qt::MouseButton button, QPoint at, QPoint by)
    {
        // There is no native window before the box is shown, so show() must come first.
        QWindow* window = box.windowHandle();
        // Taken before the move, because the window may follow the pointer. With the window at
        // (100, 100), a press at (6, 6) and a move by (30, 20), the target is (136, 126); a
        // dragged window then stands at (130, 120) and the release falls at (6, 6) again. If
        // nothing moved, it falls at (36, 26).
        const QPoint target = window->mapToGlobal(at + by);
        QTest::mousePress(window, button, {}, at);
        QTest::mouseMove(window, at + by);
        // Where the pointer is now, in the window's coordinates, which a drag has moved.
        QTest::mouseRelease(window, button, {}, window->mapFromGlobal(target));
    }

    AboutDialog box;
};

// Closes a menu as soon as it shows, noting where it showed and what it offered.
struct MenuWatch
{
    // The connection keeps a pointer to this watch, so the watch must live for as long as the menu
    // can still be shown.
    explicit MenuWatch(QMenu& menu)
    {
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] {
            ++shown;
            // aboutToShow comes before the menu is up. The zero timer fires once events run again,
            // when the position is final, and closing the menu there lets a call that waits for it
            // return.
            QTimer::singleShot(0, &menu, [this, &menu] {
                at = menu.pos();
                texts.clear();
                for (const QAction* action : menu.actions())
                    texts << action->text();
                menu.close();
            });
        });
    }

    // Counts all showings, while the position and texts below are those of the latest one.
    int shown = 0;
    QPoint at;
    QStringList texts;
};

} // namespace

class TestAboutDialog final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_program;
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;

private slots:
    // Qt Test calls this before every test function and every data row. Removing the folder takes
    // away files left by an earlier license row, and the folder itself, so it is made again.
    void init()
    {
        m_prompts.shown.clear();
        m_shell.calls.clear();
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
    }

    void showsTheProductItsPicturesAndItsLinks()
    {
        // Never shown in this test, so everything below must already hold once the box is
        // constructed.
        Box b(m_prompts, m_shell, m_program.path());
        AboutDialog& box = b.box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Chainwave Studio"));
        QCOMPARE(box.windowType(), Qt::Tool);
        QVERIFY(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what keep the user from resizing the box.
        QCOMPARE(box.minimumSize(), QSize(446, 374));
        QCOMPARE(box.maximumSize(), QSize(446, 374));
        QCOMPARE(box.frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());

        // The hidden picture waits, hidden, under the content panel, which lies inside the window.
        const QRect content = b.part<QWidget>("contentPanel")->geometry();
        QVERIFY(box.rect().contains(content));
        // Geometry is relative to the parent, so this comparison counts on both panels having the
        // same one.
        QVERIFY(content.contains(b.part<QWidget>("hiddenPanel")->geometry()));
        // isHidden tells an explicit hide apart; isVisible would be false for every part of a box
        // not yet shown.
        QVERIFY(b.part<QWidget>("hiddenPanel")->isHidden());
        QCOMPARE(b.part<QLabel>("nameLabel")->text(), QStringLiteral("Chainwave Studio 1.3"));
        QCOMPARE(b.part<QPushButton>("okButton")->text(), QStringLiteral("OK"));
        QCOMPARE(b.part<QPushButton>("infoButton")->text(), QStringLiteral("Info"));
        QVERIFY(!b.part<QPushButton>("infoButton")->icon().isNull());

        // Pictures are drawn for the size they are shown at, not scaled from another.
        const QLabel* logo = b.part<QLabel>("logo");
        QVERIFY(!logo->pixmap().isNull());
        // The device-independent size is the pixel size divided by the pixel ratio, so the check
        // does not depend on the screen's scale.
        QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), logo->size());
        QCOMPARE(b.part<QLabel>("appIcon")->pixmap().size(), QSize(32, 32));

        const QLabel* link = b.part<QLabel>("siteLink");
        // The label shows the host alone; the full address is left to the tooltip.
        QCOMPARE(link->text(), QStringLiteral("site.example"));
        QCOMPARE(link->toolTip(), kSite);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    }

    void theRainShowsAroundThePanelAndARepaintShowsItAsItStands()
    {
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        QTimer* rainTimer = b.part<QTimer>("rainTimer");
        QVERIFY(rainTimer->isActive());
        QCOMPARE(rainTimer->interval(), 50);
        QTRY_VERIFY(b.box.rain().frameCount() >= 3);
        // Without this a further frame could change the canvas between the grab and the
        // comparison.
        rainTimer->stop();

        const QImage& canvas = b.box.rain().canvas();
        QCOMPARE(canvas.size(), QSize(446, 374));
        // QImage comparison looks at the format as well as the pixels, so the grab is brought to a
        // known one.
        const QImage shown = b.box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect strip(0, 0, 48, 374); // left of the panel
        QCOMPARE(shown.copy(strip), canvas.copy(strip));
        // Two black strips would be equal as well, so at least one pixel with some green has to be
        // found. The search stops at the first.
        bool rained = false;
        for (int y = 0; y < 374 && !rained; ++y)
            for (int x = 0; x < 48 && !rained; ++x)
                rained = qGreen(canvas.pixel(x, y)) > 0;
        QVERIFY(rained);
    }

    void theHiddenPictureSlidesOutAndBack()
    {
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        QLabel* icon = b.part<QLabel>("appIcon");
        QLabel* picture = b.part<QLabel>("hiddenPicture");
        QWidget* hiddenPanel = b.part<QWidget>("hiddenPanel");
        QWidget* panel = b.part<QWidget>("contentPanel");
        QTimer* slideTimer = b.part<QTimer>("slideTimer");

        QTest::mouseDClick(icon, Qt::LeftButton);
        QVERIFY(hiddenPanel->isVisible());
        QVERIFY(slideTimer->isActive());
        QCOMPARE(slideTimer->interval(), 5); // both screens' DPI alike
        // The panel rests at x = 48, so anything beyond that shows the slide has really begun.
        QTRY_VERIFY(panel->x() > 48);

        // Double-clicks while it slides change nothing.
        QTest::mouseDClick(icon, Qt::LeftButton);
        QTest::mouseDClick(picture, Qt::LeftButton);
        QVERIFY(hiddenPanel->isVisible());
        QVERIFY(slideTimer->isActive());
        QVERIFY(panel->x() > 48);

        QTRY_VERIFY(!slideTimer->isActive());
        // The slide ends with the panel wholly past the right edge, and its height unchanged, so
        // it moves sideways only.
        QVERIFY(panel->x() > b.box.width());
        QCOMPARE(panel->y(), 41);

        // The picture drags the window too; the panel comes back to the middle wherever the window is.
        const QPoint before = b.box.pos();
        // The picture's centre is mapped to the box because drag() takes window coordinates.
        b.drag(Qt::LeftButton, picture->mapTo(&b.box, picture->rect().center()), QPoint(-40, 25));
        QCOMPARE(b.box.pos(), before + QPoint(-40, 25));
        // The way back is not animated: the checks follow at once, without waiting for a timer.
        QTest::mouseDClick(picture, Qt::LeftButton);
        QVERIFY(hiddenPanel->isHidden());
        QCOMPARE(panel->pos(), QPoint(48, 41));

        // And the picture can be uncovered again.
        QTest::mouseDClick(icon, Qt::LeftButton);
        QVERIFY(slideTimer->isActive());
        QTRY_VERIFY(!slideTimer->isActive());
    }

    void slideTimerInterval_data()
    {
        QTest::addColumn<qreal>("systemDpi");
        QTest::addColumn<qreal>("windowDpi");
        QTest::addColumn<int>("interval");

        // The interval is 5 ms times the system's DPI over the window's, rounded to a whole
        // number.
        QTest::newRow("alike") << 96.0 << 96.0 << 5;
        // 5 * 96 / 192 is 2.5. Rounding halves up would give 3, so this row and the one for 7.5,
        // which gives 8, together pin ties to the even number.
        QTest::newRow("window at twice the DPI, 2.5 to even") << 96.0 << 192.0 << 2;
        QTest::newRow("window at half the DPI") << 192.0 << 96.0 << 10;
        QTest::newRow("7.5 to even") << 144.0 << 96.0 << 8;
        QTest::newRow("3.33") << 96.0 << 144.0 << 3;
        // 5 * 96 / 1920 is 0.25 and rounds to 0, which would make the timer fire without pause;
        // the result is held at 1.
        QTest::newRow("at least 1 ms") << 96.0 << 1920.0 << 1;
    }

    void slideTimerInterval()
    {
        QFETCH(qreal, systemDpi);
        QFETCH(qreal, windowDpi);
        QFETCH(int, interval);
        QCOMPARE(slideIntervalMs(systemDpi, windowDpi), interval);
    }

    void onAScreenOfTwiceTheDpiTheRainRestartsAndTheSlideTicksFaster()
    {
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        // Guards the starting point: a box that opened on the other screen would make the rest
        // prove nothing.
        QCOMPARE(b.box.screen()->name(), QStringLiteral("1x"));
        QCOMPARE(b.box.rain().canvas().size(), QSize(446, 374));

        b.box.move(1400, 100);
        // The change of screen and the new canvas arrive through events, so both are waited for.
        QTRY_COMPARE(b.box.screen()->name(), QStringLiteral("2x"));
        QTRY_COMPARE(b.box.rain().canvas().size(), QSize(892, 748));
        // The rain's cells stay 8 x 12 device pixels, so the window's doubled outer size holds more of them.
        QCOMPARE(b.box.rain().outerWidthPx(), b.box.frameGeometry().width() * 2);
        // Whole cells only: an outer width of 446 gives 892 device pixels and 892 / 8 = 111
        // columns, the half cell dropped.
        QCOMPARE(b.box.rain().columns(), b.box.frameGeometry().width() * 2 / 8);
        QCOMPARE(b.box.rain().rows(), b.box.frameGeometry().height() * 2 / 12);
        QCOMPARE(b.part<QLabel>("logo")->pixmap().devicePixelRatio(), 2.0);
        // At a pixel ratio of 2 these pixels fill a label of 344 x 105, so the logo was drawn anew
        // for this screen.
        QCOMPARE(b.part<QLabel>("logo")->pixmap().size(), QSize(688, 210));

        QTest::mouseDClick(b.part<QLabel>("appIcon"), Qt::LeftButton);
        // The window has twice the system's DPI, so 2.5 goes to the even 2, as in the interval
        // table.
        QCOMPARE(b.part<QTimer>("slideTimer")->interval(), 2);
    }

    void popupBelow_data()
    {
        // Both times are 32-bit millisecond counts that start again from 0 after the largest
        // value.
        QTest::addColumn<quint32>("closedAt");
        QTest::addColumn<quint32>("clickedAt");
        QTest::addColumn<bool>("sameButton");
        QTest::addColumn<bool>("sameMenu");
        QTest::addColumn<bool>("opens");

        // 99 ms after closing still counts as the same click, while the row with 100 ms opens the
        // menu: the limit itself is outside.
        QTest::newRow("the click that closed it") << 1000u << 1099u << true << true << false;
        QTest::newRow("at once") << 1000u << 1000u << true << true << false;
        QTest::newRow("100 ms later") << 1000u << 1100u << true << true << true;
        // 50 ms is within the limit, so here only the different button lets the menu open; the
        // next row does the same for the menu.
        QTest::newRow("another button") << 1000u << 1050u << false << true << true;
        QTest::newRow("another menu") << 1000u << 1050u << true << false << true;
        // Unsigned subtraction carries over the wrap: 0x20 - 0xFFFFFFF0 is 0x30, or 48 ms, so the
        // menu stays shut. In the next row 0x70 is 112 ms and it opens.
        QTest::newRow("across the tick count's wrap") << 0xFFFFFFF0u << 0x20u << true << true << false;
        QTest::newRow("long after the wrap") << 0xFFFFFFF0u << 0x60u << true << true << true;
    }

    void popupBelow()
    {
        QFETCH(quint32, closedAt);
        QFETCH(quint32, clickedAt);
        QFETCH(bool, sameButton);
        QFETCH(bool, sameMenu);
        QFETCH(bool, opens);

        QWidget host;
        host.setGeometry(200, 200, 300, 100);
        auto* button = new QPushButton(QStringLiteral("Info"), &host);
        button->setGeometry(20, 30, 122, 33);
        auto* otherButton = new QPushButton(QStringLiteral("Other"), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        QMenu otherMenu;
        otherMenu.addAction(QStringLiteral("Two"));
        MenuWatch watch(menu);
        MenuWatch otherWatch(otherMenu);

        quint32 now = closedAt;
        // The clock is read through a reference, so setting `now` is all it takes to move time.
        PopupMemory popups([&now] { return now; });
        // The watch closes this menu while the clock still reads closedAt, which is the time the
        // memory keeps.
        popups.popupBelow(button, &menu);
        QCOMPARE(watch.shown, 1);
        // The menu's top left corner belongs at the button's bottom left one, in screen
        // coordinates.
        QCOMPARE(watch.at, button->mapToGlobal(QPoint(0, button->height())));

        now = clickedAt;
        popups.popupBelow(sameButton ? button : otherButton, sameMenu ? &menu : &otherMenu);
        // The first popup counts as one, so a second that opens makes two, whichever of the menus
        // it was.
        QCOMPARE(watch.shown + otherWatch.shown, opens ? 2 : 1);
        // The clock has not moved since the refused click, so the menu opens now because the
        // memory was cleared and not because time went by.
        if (!opens) {
            // The popup that did not open is forgotten: the next click opens it.
            popups.popupBelow(button, &menu);
            QCOMPARE(watch.shown, 2);
        }
    }

    void infoOpensItsMenuBelowTheButton()
    {
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        // Must be in place before the click, as nothing else here would close the menu.
        MenuWatch watch(*b.part<QMenu>("infoMenu"));
        QPushButton* info = b.part<QPushButton>("infoButton");
        QTest::mouseClick(info, Qt::LeftButton);
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.at, info->mapToGlobal(QPoint(0, info->height())));
        // The order counts too, since the lists are compared entry by entry.
        QCOMPARE(watch.texts,
                 (QStringList{QStringLiteral("Acknowledgements..."), QStringLiteral("How to uninstall..."),
                              QStringLiteral("License...")}));
    }

    void links_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("address");

        QTest::newRow("site link") << QStringLiteral("siteLink") << kSite;
        QTest::newRow("Acknowledgements...")
            << QStringLiteral("creditsAction") << kSite + QLatin1String("blog/credits-and-acknowledgements/");
        QTest::newRow("How to uninstall...")
            << QStringLiteral("uninstallAction")
            << kSite + QLatin1String("blog/how-to-uninstall-tarnwick-software/");
    }

    void links()
    {
        QFETCH(QString, entry);
        QFETCH(QString, address);
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        // The entries are menu actions except the site link, which is a label; for it the lookup
        // gives null and the label is clicked instead.
        if (QAction* action = b.box.findChild<QAction*>(entry))
            action->trigger();
        else
            QTest::mouseClick(b.part<QLabel>("siteLink"), Qt::LeftButton);
        // Exactly one call, so a link that opened its page twice would fail.
        QCOMPARE(m_shell.calls.size(), 1);
        QCOMPARE(m_shell.calls[0].what, QStringLiteral("openUrl"));
        QCOMPARE(m_shell.calls[0].target, address);
        QVERIFY(m_prompts.shown.isEmpty());
        QVERIFY(b.box.isVisible());
    }

    void license_data()
    {
        QTest::addColumn<QString>("where"); // of the file named license.txt, relative to the program's folder
        QTest::addColumn<bool>("isFile");
        QTest::newRow("beside the program") << QStringLiteral("license.txt") << true;
        QTest::newRow("installed with the documents")
            << QStringLiteral("../share/doc/chainwave-studio/license.txt") << true;
        // An empty path creates nothing, so the lookup has to fail.
        QTest::newRow("nowhere") << QString() << false;
        QTest::newRow("a folder named license.txt") << QStringLiteral("license.txt") << false;
    }

    void license()
    {
        QFETCH(QString, where);
        QFETCH(bool, isFile);
        // One level below the temporary folder, so that a path starting with ../share stays inside
        // it and init() clears it away.
        const QString programFolder = QDir(m_program.path()).filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(programFolder));
        // Resolves the two dots, so bin/../share becomes share and the path can be compared with
        // what the dialog opens.
        const QString path = QDir::cleanPath(QDir(programFolder).filePath(where));
        if (!where.isEmpty()) {
            // For a file its parent folder is made; in the last row a folder takes the name of the
            // file itself.
            QVERIFY(QDir().mkpath(isFile ? QFileInfo(path).absolutePath() : path));
            QFile file(path);
            // Opening for writing creates the empty file. The folder row skips this, as a folder
            // cannot be opened so.
            QVERIFY(!isFile || file.open(QIODevice::WriteOnly));
        }

        Box b(m_prompts, m_shell, programFolder);
        b.part<QAction>("licenseAction")->trigger();
        if (isFile) {
            QCOMPARE(m_shell.calls.size(), 1);
            QCOMPARE(m_shell.calls[0].what, QStringLiteral("openUrl"));
            // Compared as URLs, so the two need not be spelled alike.
            QCOMPARE(QUrl(m_shell.calls[0].target), QUrl::fromLocalFile(path));
            QVERIFY(m_prompts.shown.isEmpty());
        } else {
            // Without a real file nothing is opened, and a single error message takes its place.
            QVERIFY(m_shell.calls.isEmpty());
            QCOMPARE(m_prompts.shown.size(), 1);
            QCOMPARE(m_prompts.shown[0].icon, Prompts::Icon::Error);
            QCOMPARE(m_prompts.shown[0].caption, QStringLiteral("License"));
            QCOMPARE(m_prompts.shown[0].text, QStringLiteral("File not found!"));
        }
    }

    void dragging_data()
    {
        QTest::addColumn<QString>("surface"); // a part's name, or empty for the window's own background
        QTest::addColumn<Qt::MouseButton>("button");
        // Left and middle buttons move the window and the right one does not. The OK button and
        // the site link do not pass even a middle drag on to the window.
        QTest::addColumn<bool>("moves");

        QTest::newRow("background, left") << QString() << Qt::LeftButton << true;
        QTest::newRow("background, right") << QString() << Qt::RightButton << false;
        QTest::newRow("panel, middle") << QStringLiteral("contentPanel") << Qt::MiddleButton << true;
        QTest::newRow("panel, right") << QStringLiteral("contentPanel") << Qt::RightButton << false;
        QTest::newRow("logo, left") << QStringLiteral("logo") << Qt::LeftButton << true;
        QTest::newRow("icon, middle") << QStringLiteral("appIcon") << Qt::MiddleButton << true;
        QTest::newRow("name line, left") << QStringLiteral("nameLabel") << Qt::LeftButton << true;
        QTest::newRow("OK button, middle") << QStringLiteral("okButton") << Qt::MiddleButton << false;
        QTest::newRow("site link, middle") << QStringLiteral("siteLink") << Qt::MiddleButton << false;
    }

    void dragging()
    {
        QFETCH(QString, surface);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        // Lies left of and above the content panel, which starts at (48, 41), so the press lands
        // on the window's own background.
        QPoint at(6, 6);
        if (!surface.isEmpty()) {
            const QWidget* part = b.part<QWidget>(qPrintable(surface));
            // Half way along the part and 3 pixels below its top, given in window coordinates as
            // drag() expects.
            at = part->mapTo(&b.box, QPoint(part->width() / 2, 3));
        }
        const QPoint before = b.box.pos();
        b.drag(button, at, QPoint(30, 20));
        // The move must be exact, as any offset between pointer and window would show here.
        QCOMPARE(b.box.pos(), moves ? before + QPoint(30, 20) : before);
        QVERIFY(b.box.isVisible());
    }

    void escapeCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("on OK") << QStringLiteral("okButton");
        QTest::newRow("on Info") << QStringLiteral("infoButton");
    }

    void escapeCloses()
    {
        QFETCH(QString, focus);
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        QPushButton* button = b.part<QPushButton>(qPrintable(focus));
        button->setFocus();
        // The key goes to the focused button, so it has to find its way from there to the dialog.
        QTest::keyClick(button, Qt::Key_Escape);
        QVERIFY(!b.box.isVisible());
    }

    void okCloses()
    {
        Box b(m_prompts, m_shell, m_program.path());
        QVERIFY(b.show());
        QTest::mouseClick(b.part<QPushButton>("okButton"), Qt::LeftButton);
        QVERIFY(!b.box.isVisible());
        // Tells OK apart from a plain close, which would not leave Accepted as the result.
        QCOMPARE(b.box.result(), int(QDialog::Accepted));
    }

    void aboutOpensAFreshModalBoxEachTime()
    {
        QTemporaryDir config;
        AppContext context(
            {QStringLiteral("TARNWICK"), QStringLiteral("Chainwave Studio"), QStringLiteral("1.3")},
            m_program.filePath(QStringLiteral("chainwave-studio")), config.path(), m_prompts, m_shell,
            {kSite, QStringLiteral("https://127.0.0.1:9/"), QStringLiteral("1.3")});
        MainWindow form(context);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // A QPointer turns null when its dialog is destroyed, which is how the end of the test
        // sees that no box was kept.
        QList<QPointer<AboutDialog>> boxes;
        QStringList seen;
        // Runs while the box is open. When no modal box is found a null is noted, which later
        // looks the same as a destroyed box; `seen` tells them apart, since it then gets no entry.
        const auto closeTheBox = [&] {
            auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            boxes.append(box);
            if (!box)
                return;
            seen << box->windowTitle() +
                        (box->isModal() ? QLatin1String(", modal") : QLatin1String(", modeless"));
            box->close();
        };
        // Queued before the trigger, which does not return until the box is closed; set
        // afterwards, it would come too late.
        QTimer::singleShot(0, &form, closeTheBox);
        form.ui().aboutAction->trigger();
        QTimer::singleShot(0, &form, closeTheBox);
        form.ui().aboutTool->trigger();

        QCOMPARE(boxes.size(), 2);
        // Each box was gone once it closed.
        QVERIFY(boxes[0].isNull());
        // Checked without running events first, so the box must be destroyed by the time the
        // trigger returns.
        QVERIFY(boxes[1].isNull());
        const QString expected = QStringLiteral("About Chainwave Studio, modal");
        QCOMPARE(seen, (QStringList{expected, expected}));
    }
};

// A main of its own, because QTEST_MAIN would create the application with no room to choose the
// platform first.
int main(int argc, char* argv[])
{
    // Two screens: "1x", the primary one (the offscreen platform orders its screens by name), and "2x" to its
    // right at twice the DPI.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=" CHAINWAVE_TWO_SCREENS));
    // The platform plugin is loaded in this constructor, so the variable set above would have no
    // effect after it.
    QApplication app(argc, argv);
    TestAboutDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_aboutdialog.moc"
