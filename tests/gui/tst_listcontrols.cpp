/*
 * Drives a whole main window with key presses, clicks and menu actions, then compares the order of
 * the rows and the texts and states of the controls. Every test starts with openWith, which fills
 * the list with one-letter paths, so that an order can be compared as one short string. That
 * filling is itself a step on the undo stack, and several tests count on it. The window and the
 * recorded prompts belong to the shared base: init clears the records before a test and cleanup
 * closes the window after it, so each test has to open its own.
 */
#include "MainWindow.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "WindowTestBase.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The list's commands as the window offers them: keys that work and show in the menus, undo entries named
// after their steps, and the signs of sorted mode with the way out of it.
class TestListControls final : public QObject, private WindowTestBase
{
    Q_OBJECT

private:
    SourceListModel& model() { return m_form->sourceList(); }
    const MainWindowUi& ui() { return m_form->ui(); }
    // Joins without a separator, which is clear only because each path is one letter: rows A, C
    // and B read "ACB".
    QString order() { return model().paths().join(QString()); }

    // A shown, active window whose list holds one-letter rows, `selected` selected, the list focused.
    void openWith(const QString& rows, const QString& selected)
    {
        openWindow();
        QStringList paths;
        for (QChar c : rows)
            paths.append(QString(c));
        // One call for all paths makes the filling a single step, which the Edit menu then names
        // "Add 4 Files". The selection comes after it, since select() looks through the rows
        // present.
        model().appendPaths(paths);
        select(selected);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ui().sourceView->setFocus();
        // Focus can arrive with a later event, so this waits for it; the tests send their list
        // keys to this view.
        QTRY_VERIFY(ui().sourceView->hasFocus());
    }

    // Replaces the selection with the rows whose letter occurs in the string: "ABD" selects three
    // rows and leaves C out. Each row is selected through its cell in column 0.
    void select(const QString& selected)
    {
        QItemSelectionModel* selection = ui().sourceView->selectionModel();
        selection->clearSelection();
        for (int r = 0; r < model().rowCount(); ++r) {
            if (selected.contains(model().row(r).path))
                selection->select(model().index(r, 0), QItemSelectionModel::Select);
        }
    }

    // The entry's keys as its menu in the menu bar shows them; empty when no menu there holds it.
    QString keysShown(const QAction* action)
    {
        // Only entries directly in a menu of the bar are found, not those in a submenu. The
        // portable text keeps the expected strings the same whatever a platform calls its keys.
        const QList<QAction*> menus = m_form->menuBar()->actions();
        for (const QAction* menuEntry : menus) {
            if (menuEntry->menu() && menuEntry->menu()->actions().contains(action))
                return action->shortcut().toString(QKeySequence::PortableText);
        }
        return {};
    }

    void clickFileHeader()
    {
        // Aims 10 pixels inside the section's left edge, because a press right on an edge would
        // resize a column instead of sorting. The header is a scroll area, so the click goes to
        // its viewport.
        QHeaderView* header = ui().sourceView->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(SourceListModel::FileColumn) + 10, header->height() / 2));
    }

private slots:
    void init() { clearRecords(); }
    void cleanup() { closeWindow(); }

    // Each key does what its menu entry does, and the entry shows it.
    void keysActAndShowInTheMenus_data()
    {
        // "entry" is the object name by which the action is looked up, and "keys" serves twice: as
        // the text the menu must show and as the keys to press.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("after"); // the rows after the key
        QTest::newRow("move up") << "moveUpAction"
                                 << "Alt+Up"
                                 << "C"
                                 << "ACBD";
        QTest::newRow("move down") << "moveDownAction"
                                   << "Alt+Down"
                                   << "B"
                                   << "ACBD";
        // Several selected rows move as a block and keep their order: C and D go above A and B,
        // giving CDAB.
        QTest::newRow("move to top") << "moveTopAction"
                                     << "Alt+Home"
                                     << "CD"
                                     << "CDAB";
        QTest::newRow("move to bottom") << "moveBottomAction"
                                        << "Alt+End"
                                        << "AB"
                                        << "CDAB";
        QTest::newRow("remove") << "removeAction"
                                << "Del"
                                << "BD"
                                << "AC";
        // The only step there is to undo is the filling of the list; the test then redoes it.
        QTest::newRow("undo") << "undoAction"
                              << "Ctrl+Z"
                              << ""
                              << "";
        QTest::newRow("select all") << "selectAllAction"
                                    << "Ctrl+A"
                                    << ""
                                    << "ABCD";
    }

    void keysActAndShowInTheMenus()
    {
        QFETCH(QString, entry);
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(QString, after);
        openWith(QStringLiteral("ABCD"), selected);
        auto* action = m_form->findChild<QAction*>(entry);
        QVERIFY(action);
        QCOMPARE(keysShown(action), keys);

        const QKeySequence sequence(keys, QKeySequence::PortableText);
        // The keys go to the list, which has the focus, and not to the action, so a shortcut that
        // is shown but does not work fails here.
        QTest::keySequence(ui().sourceView, sequence);
        QCOMPARE(order(), after);
        // Counts ranges, not rows: the four rows must be held as one range from 0 to 3.
        if (entry == QLatin1String("selectAllAction"))
            QCOMPARE(ui().sourceView->selectionModel()->selection().size(), 1);
        if (entry == QLatin1String("undoAction")) {
            QCOMPARE(ui().redoAction->text(), QStringLiteral("Redo Add 4 Files"));
            QTest::keySequence(m_form.get(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
            QCOMPARE(order(), QStringLiteral("ABCD"));
        }
    }

    // The window's own keys, each shown by its entry.
    void windowKeys()
    {
        openWith(QStringLiteral("AB"), {});
        QCOMPARE(keysShown(ui().addFilesAction), QStringLiteral("Ctrl+O"));
        QCOMPARE(keysShown(ui().addFolderAction), QStringLiteral("Ctrl+Shift+O"));
        QCOMPARE(keysShown(ui().saveAsAction), QStringLiteral("Ctrl+S"));
        QCOMPARE(keysShown(ui().exitAction), QStringLiteral("Ctrl+Q"));
        QCOMPARE(keysShown(ui().redoAction), QStringLiteral("Ctrl+Shift+Z"));

        QTest::keySequence(m_form.get(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(m_prompts.ofKind(QStringLiteral("open")).size(), 1);
        QTest::keySequence(m_form.get(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
        QCOMPARE(m_prompts.ofKind(QStringLiteral("folders")).size(), 1);
        // The spy listens to the button while the key belongs to the menu entry, so this also
        // shows that the entry ends in a click of the button. It has to exist before the key is
        // pressed.
        QSignalSpy saveAs(ui().saveAsButton, &QPushButton::clicked);
        QTest::keySequence(m_form.get(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(saveAs.size(), 1);
        // Quitting comes last because it hides the window that the other keys need.
        QTest::keySequence(m_form.get(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QTRY_VERIFY(!m_form->isVisible());
    }

    // Alt+F, Enter runs the File menu's first entry: it adds files, it does not empty the list.
    void altFEnterDoesNotEmptyTheList()
    {
        openWith(QStringLiteral("AB"), {});
        QTest::keyClick(m_form.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(ui().fileMenu->isVisible());
        // Once open, the menu takes the keys itself, so Return is sent to it and not to the
        // window.
        QTest::keyClick(ui().fileMenu, Qt::Key_Return);
        QTRY_VERIFY(!ui().fileMenu->isVisible());
        QCOMPARE(m_prompts.ofKind(QStringLiteral("open")).size(), 1);
        QCOMPARE(order(), QStringLiteral("AB"));

        // "Clear" further down empties it, as one step to undo.
        ui().clearAction->trigger();
        QCOMPARE(model().rowCount(), 0);
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Clear"));
        ui().undoAction->trigger();
        QCOMPARE(order(), QStringLiteral("AB"));
    }

    // The Edit menu names the step it would undo or redo.
    void undoEntriesNameTheStep()
    {
        openWith(QStringLiteral("ABCD"), QStringLiteral("ABD"));
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Add 4 Files"));
        // Nothing has been undone yet, so there is nothing to redo.
        QVERIFY(!ui().redoAction->isEnabled());
        ui().removeAction->trigger();
        QCOMPARE(order(), QStringLiteral("C"));
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Remove 3 Files"));
        ui().undoAction->trigger();
        QCOMPARE(order(), QStringLiteral("ABCD"));
        QVERIFY(ui().redoAction->isEnabled());
        QCOMPARE(ui().redoAction->text(), QStringLiteral("Redo Remove 3 Files"));
        // With the removal taken back, the step below it on the stack is next: the filling.
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Add 4 Files"));
        ui().undoAction->trigger();
        QCOMPARE(model().rowCount(), 0);
        QVERIFY(!ui().undoAction->isEnabled());
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo"));
    }

    // Sorted, the list says so and why nothing moves; "Keep This Order" from the header's menu leaves sorted
    // mode with the rows where they stand, and undo goes back into it.
    void sortedModeShowsAndCanBeLeft()
    {
        // Mixed case tells the two ways of sorting apart: ignoring case the rows go abCD, by
        // character code they would go CDab. Row a is selected for the move near the end.
        openWith(QStringLiteral("bCaD"), QStringLiteral("a"));
        QHeaderView* header = ui().sourceView->header();
        QVERIFY(!header->isSortIndicatorShown());
        QVERIFY(!ui().keepOrderAction->isEnabled());
        QVERIFY(ui().listMenu->actions().contains(ui().keepOrderAction));
        QVERIFY(ui().headerMenu->actions().contains(ui().keepOrderAction));

        clickFileHeader();
        QCOMPARE(order(), QStringLiteral("DCba"));
        // Gathers all that changes with sorted mode, so that entering it, leaving it and coming
        // back by undo are held to the same list of signs.
        const auto expectSorted = [&](bool sorted) {
            QCOMPARE(header->isSortIndicatorShown(), sorted);
            for (QToolButton* button :
                 {ui().moveUpButton, ui().moveDownButton, ui().moveTopButton, ui().moveBottomButton})
                QCOMPARE(button->isEnabled(), !sorted);
            for (QAction* action :
                 {ui().moveUpAction, ui().moveDownAction, ui().moveTopAction, ui().moveBottomAction})
                QCOMPARE(action->isEnabled(), !sorted);
            QCOMPARE(ui().sourceView->dragEnabled(), !sorted);
            QCOMPARE(ui().sortedNote->isVisible(), sorted);
            QCOMPARE(ui().keepOrderAction->isEnabled(), sorted);
        };
        expectSorted(true);
        QCOMPARE(header->sortIndicatorSection(), int(SourceListModel::FileColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY2(ui().sortedNote->text().contains(QLatin1String("Sorted by File (Z to A)")),
                 qPrintable(ui().sortedNote->text()));
        QVERIFY(ui().sortedNote->text().contains(QLatin1String("Keep This Order")));

        // A second click on the same header turns the direction round.
        clickFileHeader();
        QCOMPARE(order(), QStringLiteral("abCD"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(ui().sortedNote->text().contains(QLatin1String("Sorted by File (A to Z)")));

        // Relies on "Keep This Order" being the first entry of the header's menu; the undo text
        // checked below confirms which command ran.
        ui().headerMenu->actions().first()->trigger();
        expectSorted(false);
        QCOMPARE(order(), QStringLiteral("abCD"));
        // Row a is still selected after both sorts, so it alone goes from the top to the bottom:
        // abCD becomes bCDa.
        QTest::keySequence(ui().sourceView, QKeySequence(QStringLiteral("Alt+End")));
        QCOMPARE(order(), QStringLiteral("bCDa"));

        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Move 1 File to the Bottom"));
        ui().undoAction->trigger();
        QCOMPARE(ui().undoAction->text(), QStringLiteral("Undo Keep This Order"));
        // The first undo took back the move, this one takes back leaving sorted mode, and the
        // ascending direction has to return with it.
        ui().undoAction->trigger();
        expectSorted(true);
        QCOMPARE(order(), QStringLiteral("abCD"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }
};

QTEST_MAIN(TestListControls)
#include "tst_listcontrols.moc"
