/*
 * Checks how a source list is reordered, both as bare permutations from Ordering and as commands
 * run on a model with its selection and undo history. Rows are mostly single letters, so an order
 * or a selection reads as a short string and a row can be followed through a change. The
 * table-driven tests build a fresh List for each table row and compare such strings before and
 * after a command. The later tests chain several commands on one List, because sorted mode, the
 * selection and the undo steps carry over from one command to the next.
 */
#include "ListCommands.h"
#include "ListHistory.h"
#include "Ordering.h"
#include "RecordingShell.h"
#include "RowSelectionModel.h"
#include "ScriptedPrompts.h"
#include "SourceListModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Turns a selection written as letters into one flag per row, the form the Ordering functions
// take: "ABCD" with "BC" gives false, true, true, false. The letters in rows have to be distinct,
// since a repeated one would be flagged at each of its places.
QList<bool> flags(const QString& rows, const QString& selected)
{
    QList<bool> result;
    for (QChar c : rows)
        result.append(selected.contains(c));
    return result;
}

// An order holds old row numbers by new position, so new place i gets the letter at order[i].
// "ABCD" with {1, 2, 0, 3} gives "BCAD". An index left out or given twice shows up as a missing or
// repeated letter when the result is compared.
QString apply(const QString& rows, const QList<int>& order)
{
    QString result;
    for (int old : order)
        result += rows.at(old);
    return result;
}

} // namespace

// Qt Test calls a slot's _data partner first and then runs the slot once for each row added there.
// Columns are fetched by name, so the name and type given to addColumn must match those in QFETCH.
class TestOrdering final : public QObject
{
    Q_OBJECT

private:
    // A list of one-letter rows with some selected, as the window holds it.
    struct List
    {
        explicit List(const QString& rows, const QString& selected = {})
        {
            QStringList paths;
            for (QChar c : rows)
                paths.append(QString(c));
            // The lambda is called on the spot and hands over all rows in one append. Each row's
            // size text is its letter's character code, "65" for A, so that rows differ in that
            // column too.
            model.appendRows([&] {
                QList<SourceRow> r;
                for (const QString& p : paths)
                    r.append({p, QString::number(p.at(0).unicode())});
                return r;
            }());
            // Selecting has to wait until the rows are in the model, since it looks them up there
            // by path.
            select(selected);
        }

        // Replaces the selection with the rows whose path occurs in the given letters. The old
        // selection is cleared first because the Select flag only adds. Rows are found by path and
        // not by number, so the same letters work after a sort or a move. The current index is not
        // set here.
        void select(const QString& selected)
        {
            selection.clearSelection();
            for (int r = 0; r < model.rowCount(); ++r) {
                if (selected.contains(model.row(r).path))
                    selection.select(model.index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }

        // Joins the paths without a separator, which is unambiguous only while each path is one
        // letter. Tests that add longer paths such as "AA" compare the list of paths instead.
        QString order() const { return model.paths().join(QString()); }

        // Gives the selected letters in row order, not in the order they were selected: selecting
        // "AEC" in "ABCDEF" reads back as "ACE".
        QString selected() const
        {
            QString s;
            for (int r = 0; r < model.rowCount(); ++r) {
                if (selection.isRowSelectedAt(r))
                    s += model.row(r).path;
            }
            return s;
        }

        // The undo stack behind the commands. Files added straight to the model are recorded on it
        // as well, as the "Add 2 Files" steps below show.
        QUndoStack& steps() { return commands.history().stack(); }

        // The order of these members matters: they are constructed from top to bottom and
        // destroyed in reverse. The selection takes the model's address and the commands are given
        // all four objects above them, so the commands must come last and go first.
        SourceListModel model;
        RowSelectionModel selection{&model};
        ScriptedPrompts prompts;
        RecordingShell shell;
        ListCommands commands{model, selection, prompts, shell};
    };

    // Runs a step of the table below on the list.
    static void run(List& list, const QString& step)
    {
        // Adding goes through the model, while the other steps go through the commands; "drag"
        // stands for a drop before the first row. QFAIL returns from this function only, so after
        // an unknown step the calling test still goes on to its own comparisons.
        if (step == QLatin1String("add"))
            list.model.appendPaths({QStringLiteral("X"), QStringLiteral("Y")});
        else if (step == QLatin1String("remove"))
            list.commands.removeSelected();
        else if (step == QLatin1String("clear"))
            list.commands.clear();
        else if (step == QLatin1String("up"))
            list.commands.moveUp();
        else if (step == QLatin1String("down"))
            list.commands.moveDown();
        else if (step == QLatin1String("top"))
            list.commands.moveToTop();
        else if (step == QLatin1String("bottom"))
            list.commands.moveToBottom();
        else if (step == QLatin1String("drag"))
            list.commands.moveSelectedBefore(0);
        else if (step == QLatin1String("sort"))
            list.commands.sortBy(SourceListModel::FileColumn);
        else if (step == QLatin1String("keep"))
            list.commands.keepThisOrder();
        else
            QFAIL("no such step");
    }

private slots:
    void moves_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up: a block") << "up"
                                     << "ABCD"
                                     << "BC"
                                     << "BCAD";
        // A block already at the top stays whole: B has no row above it, and C must not jump over
        // B just because B could not move.
        QTest::newRow("up: a block again") << "up"
                                           << "BCAD"
                                           << "BC"
                                           << "BCAD";
        // Each run of selected rows moves by itself. A is stuck at the top, while C still passes
        // the unselected B.
        QTest::newRow("up: two runs") << "up"
                                      << "ABCD"
                                      << "AC"
                                      << "ACBD";
        QTest::newRow("up: every other") << "up"
                                         << "ABCDEF"
                                         << "BDF"
                                         << "BADCFE";
        QTest::newRow("down: a block") << "down"
                                       << "ABCD"
                                       << "BC"
                                       << "ADBC";
        QTest::newRow("down: last row") << "down"
                                        << "ABCD"
                                        << "D"
                                        << "ABCD";
        // Each selected row passes the one unselected row below it: A changes places with B, and C
        // with D.
        QTest::newRow("down: two runs") << "down"
                                        << "ABCDE"
                                        << "AC"
                                        << "BADCE";
        // The selected rows go first in the order they had, B before D, and the others follow in
        // theirs.
        QTest::newRow("top") << "top"
                             << "ABCDE"
                             << "BD"
                             << "BDACE";
        QTest::newRow("bottom") << "bottom"
                                << "ABCDE"
                                << "BD"
                                << "ACEBD";
        QTest::newRow("bottom: last row") << "bottom"
                                          << "ABCD"
                                          << "D"
                                          << "ABCD";
        // With nothing selected the order is the identity, here asked of "top".
        QTest::newRow("nothing selected") << "top"
                                          << "ABCD"
                                          << ""
                                          << "ABCD";
    }

    void moves()
    {
        QFETCH(QString, button);
        QFETCH(QString, rows);
        QFETCH(QString, selected);
        QFETCH(QString, expected);

        // The permutation alone...
        const QList<bool> f = flags(rows, selected);
        // For "ABCD" with B and C selected, moving up should give {1, 2, 0, 3}: B from row 1, C
        // from row 2, A from row 0, D from row 3. Any button text other than the three named ones
        // is taken as "bottom".
        QList<int> order;
        if (button == QLatin1String("up"))
            order = Ordering::up(f);
        else if (button == QLatin1String("down"))
            order = Ordering::down(f);
        else if (button == QLatin1String("top"))
            order = Ordering::top(f);
        else
            order = Ordering::bottom(f);
        QCOMPARE(apply(rows, order), expected);

        // ...and the button on a list, whose selected rows stay selected.
        List list(rows, selected);
        if (button == QLatin1String("up"))
            list.commands.moveUp();
        else if (button == QLatin1String("down"))
            list.commands.moveDown();
        else if (button == QLatin1String("top"))
            list.commands.moveToTop();
        else
            list.commands.moveToBottom();
        QCOMPARE(list.order(), expected);
        // The expected selection is picked out in the new row order, because selected() reads from
        // the top. After "BADCFE" with B, D and F selected it is "BDF".
        QString stillSelected;
        for (QChar c : expected) {
            if (selected.contains(c))
                stillSelected += c;
        }
        QCOMPARE(list.selected(), stillSelected);
    }

    void drops_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("expected");
        // The target is a row number in the list as it stands before the move, and the selected
        // rows land in front of that row; -1 puts them at the end.
        QTest::newRow("onto the first row") << "ABCD"
                                            << "CD" << 0 << "CDAB";
        QTest::newRow("below the last row") << "ABCD"
                                            << "AB" << -1 << "CDAB";
        // Row 2 is C, itself selected. A drop onto a row of the selection leaves this list as it
        // was.
        QTest::newRow("onto a selected row") << "ABCD"
                                             << "CD" << 2 << "ABCD";
        // Row 3 is D. The unselected B stays ahead of it, then come A, C and E in list order
        // although the selection is written "AEC", then D and F.
        QTest::newRow("scattered, in their order") << "ABCDEF"
                                                   << "AEC" << 3 << "BACEDF";
        QTest::newRow("onto a later row") << "ABCDE"
                                          << "A" << 3 << "BCADE";
    }

    void drops()
    {
        QFETCH(QString, rows);
        QFETCH(QString, selected);
        QFETCH(int, target);
        QFETCH(QString, expected);
        List list(rows, selected);
        list.commands.moveSelectedBefore(target);
        QCOMPARE(list.order(), expected);
        // Only the number of selected rows is compared. The letters come back in row order, so
        // "AEC" would not equal the "ACE" read from the list.
        QCOMPARE(list.selected().size(), selected.size());
    }

    void compareRule_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("letters without case") << "a.mp3"
                                              << "B.mp3" << -1;
        // Shows which way case is folded: '_' lies between the capitals and the small letters, so
        // b sorts before it only if it is compared as B.
        QTest::newRow("underscore after capitals") << "b.mp3"
                                                   << "_intro.mp3" << -1;
        QTest::newRow("same but case") << "ABC"
                                       << "abc" << 0;
        QTest::newRow("prefix first") << "abc"
                                      << "abcd" << -1;
        // Only ASCII letters are folded. U+00E4 and U+00C4 are the same letter in two cases, yet
        // they compare by code, which puts the small one second.
        QTest::newRow("non-ASCII untouched") << "\u00e4"
                                             << "\u00c4" << 1;
        // Digits are compared as characters, so '1' comes before '9' whatever the numbers are
        // worth.
        QTest::newRow("sizes as text") << "10,000"
                                       << "9" << -1;
        QTest::newRow("minus first") << "-1"
                                     << "10,000" << -1;
    }

    void compareRule()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = Ordering::compareTexts(a, b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 and the comparison
        // may return any magnitude.
        QCOMPARE((result > 0) - (result < 0), sign);
    }

    void headerClicks()
    {
        List list(QStringLiteral("bCaD"));
        list.commands.sortBy(SourceListModel::FileColumn); // first click on "File": Z to A
        QCOMPARE(list.order(), QStringLiteral("DCba"));
        QVERIFY(list.model.isDescending());
        list.commands.sortBy(SourceListModel::FileColumn);
        QCOMPARE(list.order(), QStringLiteral("abCD"));

        // "Size (bytes)" sorts by text: -1, 10,000, 100, 9.
        SourceListModel sizes;
        sizes.appendRows({{QStringLiteral("w"), QStringLiteral("9")},
                          {QStringLiteral("x"), QStringLiteral("100")},
                          {QStringLiteral("y"), QStringLiteral("10,000")},
                          {QStringLiteral("z"), QStringLiteral("-1")}});
        // A first sort by size runs upwards, unlike the first sort by file above. "10,000" comes
        // before "100" because they first differ at the third character, where ',' is lower than
        // '0'.
        sizes.sortBy(SourceListModel::SizeColumn);
        QCOMPARE(sizes.paths(), (QStringList{QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("x"),
                                             QStringLiteral("w")}));
        QCOMPARE(sizes.sortColumn(), int(SourceListModel::SizeColumn));
        QVERIFY(!sizes.isDescending());
    }

    void sortedModeStaysOn()
    {
        List list(QStringLiteral("DBAC"), QStringLiteral("AC"));
        list.commands.sortBy(SourceListModel::FileColumn);
        list.commands.sortBy(SourceListModel::FileColumn); // A to Z
        QCOMPARE(list.order(), QStringLiteral("ABCD"));
        // None of these three may change anything while the list is sorted, or the rows would no
        // longer match the sort.
        list.commands.moveToBottom();
        list.commands.moveDown();
        list.commands.moveSelectedBefore(0);
        QCOMPARE(list.order(), QStringLiteral("ABCD"));
        QCOMPARE(list.selected(), QStringLiteral("AC"));

        // Both ways of adding must put new rows into their sorted places. "b" equals "B" under the
        // comparison and lands after it, and "BB" follows both because a prefix sorts first.
        list.model.appendRows({list.model.makeRow(QStringLiteral("BB"))});
        list.model.appendPaths({QStringLiteral("E"), QStringLiteral("AA"), QStringLiteral("b")});
        QCOMPARE(list.model.paths(),
                 (QStringList{QStringLiteral("A"), QStringLiteral("AA"), QStringLiteral("B"),
                              QStringLiteral("b"), QStringLiteral("BB"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E")}));
        QCOMPARE(list.selected(), QStringLiteral("AC"));

        // Emptying the list does not end sorted mode.
        list.commands.clear();
        // Added to an unsorted list, z and y would stay in that order; "yz" shows that the sort
        // still applies.
        list.model.appendPaths({QStringLiteral("z")});
        list.model.appendPaths({QStringLiteral("y")});
        QCOMPARE(list.order(), QStringLiteral("yz"));
    }

    void removingScatteredRowsKeepsTheRest()
    {
        List list(QStringLiteral("ABCDEFG"), QStringLiteral("BDG"));
        // NoUpdate makes E current without selecting it; otherwise it could join the rows to be
        // removed.
        list.selection.setCurrentIndex(list.model.index(4, 0), QItemSelectionModel::NoUpdate); // E
        list.commands.removeSelected();
        QCOMPARE(list.order(), QStringLiteral("ACEF"));
        // The current index stays with its row: E was at 4, and the removal of B and D above it
        // brings it to 2.
        QCOMPARE(list.selection.currentIndex().row(), 2);
        QVERIFY(list.selected().isEmpty());
    }

    // Every kind of change but the trash's is one step: undone, the list is as it was, sorted mode included;
    // redone, as it was after.
    void undoAndRedoEachKindOfStep_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("sortedFirst"); // sorted A to Z before the step
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("name");
        QTest::newRow("add") << "BA"
                             << "" << false << "add"
                             << "BAXY"
                             << "Add 2 Files";
        QTest::newRow("add, sorted") << "BZ"
                                     << "" << true << "add"
                                     << "BXYZ"
                                     << "Add 2 Files";
        QTest::newRow("remove scattered") << "ABCDE"
                                          << "BD" << false << "remove"
                                          << "ACE"
                                          << "Remove 2 Files";
        QTest::newRow("remove one, sorted") << "CAB"
                                            << "B" << true << "remove"
                                            << "AC"
                                            << "Remove 1 File";
        QTest::newRow("clear") << "ABC"
                               << "" << false << "clear"
                               << ""
                               << "Clear";
        QTest::newRow("up") << "ABCD"
                            << "CD" << false << "up"
                            << "ACDB"
                            << "Move 2 Files Up";
        QTest::newRow("down") << "ABCD"
                              << "A" << false << "down"
                              << "BACD"
                              << "Move 1 File Down";
        QTest::newRow("top") << "ABCDE"
                             << "BD" << false << "top"
                             << "BDACE"
                             << "Move 2 Files to the Top";
        QTest::newRow("bottom") << "ABCDE"
                                << "BD" << false << "bottom"
                                << "ACEBD"
                                << "Move 2 Files to the Bottom";
        QTest::newRow("drag") << "ABCD"
                              << "CD" << false << "drag"
                              << "CDAB"
                              << "Drag 2 Files";
        QTest::newRow("sort") << "bCaD"
                              << "a" << false << "sort"
                              << "DCba"
                              << "Sort by File";
        // The list is already sorted A to Z, so this step only turns the direction. It counts as a
        // step of its own, under the same name as a first sort.
        QTest::newRow("sort again") << "bCaD"
                                    << "" << true << "sort"
                                    << "DCba"
                                    << "Sort by File";
        // The order does not change here. What the step changes is the sort state, which the test
        // compares separately.
        QTest::newRow("keep this order") << "CAB"
                                         << "" << true << "keep"
                                         << "ABC"
                                         << "Keep This Order";
    }

    void undoAndRedoEachKindOfStep()
    {
        QFETCH(QString, rows);
        QFETCH(QString, selected);
        QFETCH(bool, sortedFirst);
        QFETCH(QString, step);
        QFETCH(QString, after);
        QFETCH(QString, name);
        List list(rows);
        // Two sorts are needed, as the first one by file gives Z to A.
        if (sortedFirst) {
            list.commands.sortBy(SourceListModel::FileColumn);
            list.commands.sortBy(SourceListModel::FileColumn);
        }
        list.select(selected);
        const QString before = list.order();
        const SortState sortBefore = list.model.sortState();
        // The sorts above leave steps of their own on the stack, so the test checks that the count
        // grows by one and not that it equals one.
        const int stepsBefore = int(list.steps().count());

        run(list, step);
        QCOMPARE(list.order(), after);
        QCOMPARE(list.steps().count(), stepsBefore + 1);
        QCOMPARE(list.steps().undoText(), name);
        const SortState sortAfter = list.model.sortState();
        // Ids are what the steps go by: every row keeps its own through undo and redo.
        const QList<quint64> idsAfter = list.model.ids();

        list.steps().undo();
        QCOMPARE(list.order(), before);
        QVERIFY(list.model.sortState() == sortBefore);
        QCOMPARE(list.steps().redoText(), name);

        list.steps().redo();
        QCOMPARE(list.order(), after);
        QVERIFY(list.model.sortState() == sortAfter);
        QCOMPARE(list.model.ids(), idsAfter);
    }

    // Undone, a removal gives its rows back where they were and selected; what was read of their files comes
    // back with them.
    void undoneRemovalsComeBackAsTheyWere()
    {
        List list(QStringLiteral("ABCDE"), QStringLiteral("BE"));
        AudioFacts facts;
        facts.readable = true;
        facts.hasAudio = true;
        facts.codec = QStringLiteral("mp3");
        facts.durationSeconds = 61;
        // Results are matched to a row by its id, not by its number. Row 1 is B, which is removed
        // next.
        list.model.applyProbeResults({{list.model.row(1).id, facts}});
        list.commands.removeSelected();
        list.select(QStringLiteral("C"));
        list.commands.moveToTop(); // C A D
        // The first undo takes back the move and gives "ACD", the second brings back B and E.
        // Changing the selection in between adds no step, and the restored selection replaces C.
        list.steps().undo();
        list.steps().undo();
        QCOMPARE(list.order(), QStringLiteral("ABCDE"));
        QCOMPARE(list.selected(), QStringLiteral("BE"));
        QCOMPARE(list.model.row(1).duration(), 61.0);
        QCOMPARE(list.model.row(1).formatText, QStringLiteral("MP3"));
        QCOMPARE(list.model.summary().pending, 4); // the others are still to be read, B is not
    }

    // The way back from sorted mode: the rows stay where the sort put them and can be moved again; the next
    // click on the same column turns the other way, as any second click does.
    void keepThisOrderLeavesSortedMode()
    {
        List list(QStringLiteral("bCaD"), QStringLiteral("a"));
        QSignalSpy changes(&list.model, &SourceListModel::sortStateChanged);
        list.commands.sortBy(SourceListModel::FileColumn); // Z to A
        QCOMPARE(list.order(), QStringLiteral("DCba"));
        list.commands.moveToTop();
        QCOMPARE(list.order(), QStringLiteral("DCba")); // sorted: nothing moves

        list.commands.keepThisOrder();
        QVERIFY(!list.model.isSorted());
        QCOMPARE(list.order(), QStringLiteral("DCba"));
        // One signal for the sort and one for leaving sorted mode; the move that did nothing in
        // between sends none.
        QCOMPARE(changes.size(), 2);
        list.commands.moveToTop();
        QCOMPARE(list.order(), QStringLiteral("aDCb"));
        list.model.appendPaths({QStringLiteral("A")});
        QCOMPARE(list.order(), QStringLiteral("aDCbA")); // new rows go last again

        list.commands.keepThisOrder(); // not sorted: no step
        QCOMPARE(list.steps().undoText(), QStringLiteral("Add 1 File"));
        list.commands.sortBy(SourceListModel::FileColumn);
        // The model remembers the column and direction after sorted mode ends. The last sort was Z
        // to A, so this one is A to Z; "a" and "A" compare equal and keep the order they had in
        // the list.
        QVERIFY(!list.model.isDescending());
        QCOMPARE(list.order(), QStringLiteral("aAbCD"));
    }
};

// Runs the tests under a QCoreApplication, so nothing used here may need a widget or a display.
// The test class is declared in a .cpp file, which is why moc's output has to be included after
// it.
QTEST_GUILESS_MAIN(TestOrdering)
#include "tst_ordering.moc"
