/*
 * Tests the list view and its helpers without a main window, mostly by sending events to a view
 * and reading back the model, the selection or the pixels. The painting test goes through paint(),
 * which puts one Look on two views, one drawing its rows itself and one leaving that to QTreeView,
 * and requires equal images. Both use the same MarkingStyle, which turns otherwise invisible item
 * states into coloured squares. The other tests build their own model and view, so they share
 * nothing but the application.
 */
#include "ListCommands.h"
#include "PathDelegate.h"
#include "RecordingShell.h"
#include "RowSelectionModel.h"
#include "ScriptedPrompts.h"
#include "SourceListModel.h"
#include "SourceListView.h"

#include <QHeaderView>
#include <QHoverEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QProxyStyle>
#include <QSet>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

namespace {

// The list painted by QTreeView itself, to compare against.
class QtPaintedView final : public SourceListView
{
protected:
    // Naming QTreeView in the call skips the row drawing of SourceListView. All the rest is
    // inherited, so a difference between the two images comes from how the rows are drawn.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override
    {
        QTreeView::drawRow(painter, option, index);
    }
};

// Fusion draws no difference for some of the states an item is painted with; this style marks each cell
// with them, so that a state given wrongly shows.
class MarkingStyle final : public QProxyStyle
{
public:
    // Fusion is asked for by name so that the images do not depend on the platform's style. The
    // proxy takes ownership of the style it is given.
    MarkingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The normal drawing comes first, as it would otherwise paint over the marks.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The cast gives null for any other kind of option. A focus frame gets a 4 by 4 square in
        // its top right corner, in the background colour it was handed, so a wrong colour shows
        // too.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
            painter->fillRect(QRect(frame->rect.right() - 4, frame->rect.top(), 4, 4),
                              frame->backgroundColor);
            return;
        }
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element != PE_PanelItemViewItem || !item)
            return;
        // Each entry is one state as a number; a flag gives 0 when it is off and its own bit when
        // on.
        const int marks[] = {
            int(item->viewItemPosition),       int(item->state & State_MouseOver),
            int(item->state & State_HasFocus), int(item->state & State_Active),
            int(item->state & State_Enabled),  int(item->features & QStyleOptionViewItem::Alternate),
            item->palette.currentColorGroup()};
        int x = item->rect.left();
        for (int mark : marks) {
            // Turns a number into a hue: 0 gives 0, 1 gives 47, 2 gives 94. The squares are 3
            // pixels wide and stand side by side, so the place tells which state differs and the
            // colour how.
            painter->fillRect(QRect(x, item->rect.top(), 3, 3), QColor::fromHsv((mark * 47) % 360, 255, 255));
            x += 3;
        }
    }
};

// One situation to paint the list in. The test data fills it by position, so the order of the
// fields matters: {{2, 3}, 3, true} selects rows 2 and 3, makes row 3 current and gives the view
// the focus. For the current and the hovered row, -1 means none.
struct Look
{
    QList<int> selected;
    int current = -1;
    bool focused = false;
    int hovered = -1;
    bool enabled = true;
    bool sizeColumnFirst = false;
    bool alternating = false;
    // The row brought to the top of the view before painting.
    int scrolledTo = 0;
};

} // namespace

// The macro specialises a template of Qt's, which cannot be done inside the unnamed namespace;
// hence the namespace is closed before it and opened again after it. Without the declaration the
// type could not be a column of test data.
Q_DECLARE_METATYPE(Look)

namespace {

// A mouse click on a row; the column is left out because the test tries them all. Filled by
// position like Look.
struct Click
{
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
    int row = 0;
};

} // namespace

Q_DECLARE_METATYPE(Click)

namespace {

// Paints the list with the rows of `look` selected: for QTreeView's own drawing as QItemSelectionModel holds
// whole rows, for ours as the list holds them (by their first cells).
QImage paint(SourceListView& view, SourceListModel& model, QItemSelectionModel& selection, const Look& look,
             QStyle& style)
{
    // The model goes first: setting a model gives a view a new selection model, which would
    // replace the one passed in.
    view.setModel(&model);
    view.setSelectionModel(&selection);
    view.resize(420, 260);
    view.setStyle(&style);
    QPalette palette = view.palette();
    // Each colour group gets a highlight of its own, so a row painted with the wrong group stands
    // out.
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::darkGreen);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Qt::darkGray);
    view.setPalette(palette);
    view.setEnabled(look.enabled);
    view.setAlternatingRowColors(look.alternating);
    // Puts the size column leftmost, so that the visual order of the cells differs from their
    // order in the model.
    if (look.sizeColumnFirst)
        view.header()->moveSection(view.header()->visualIndex(SourceListModel::SizeColumn), 0);
    for (int row : look.selected)
        selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection, which lets a row be current
    // and unselected.
    if (look.current >= 0)
        selection.setCurrentIndex(model.index(look.current, 0), QItemSelectionModel::NoUpdate);
    view.show();
    if (!look.focused)
        view.setFocusPolicy(Qt::NoFocus);
    if (look.focused) {
        view.activateWindow();
        view.setFocus();
        // Only a warning is possible here, since QVERIFY returns without a value and this function
        // has to return an image.
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the window did not become active");
    }
    // Scrolling comes before the hover, whose position is taken from where the row then stands in
    // the view.
    view.scrollTo(model.index(look.scrolledTo, 0), QAbstractItemView::PositionAtTop);
    if (look.hovered >= 0) {
        const QPoint at = view.visualRect(model.index(look.hovered, 0)).center();
        // Sent straight to the viewport, so the real pointer plays no part. The old position lies
        // outside, as if the pointer had just come in.
        QHoverEvent hover(QEvent::HoverMove, at, view.viewport()->mapToGlobal(at), QPoint(-1, -1));
        QCoreApplication::sendEvent(view.viewport(), &hover);
    }
    const QImage image = view.grab().toImage();
    // Lets go of the model before the caller's objects are destroyed: the selection model is
    // declared after its view there and so is gone before it.
    view.setModel(nullptr);
    return image;
}

} // namespace

class TestListView final : public QObject
{
    Q_OBJECT

private slots:
    // Delete removes the selected rows and Ctrl+A selects them all, with Shift held or not.
    void keys()
    {
        SourceListModel model;
        model.appendPaths(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        RowSelectionModel selection(&model);
        ScriptedPrompts prompts;
        RecordingShell shell;
        ListCommands commands(model, selection, prompts, shell);
        // The letters of the selected rows in list order, read through the selection's own test
        // for a row.
        const auto selected = [&] {
            QString rows;
            for (int r = 0; r < model.rowCount(); ++r) {
                if (selection.isRowSelectedAt(r))
                    rows += model.row(r).path;
            }
            return rows;
        };
        SourceListView view;
        view.setModel(&model);
        view.setSelectionModel(&selection);
        // The view only reports the key; the rows are removed by the commands object, which works
        // on the same model and selection.
        connect(&view, &SourceListView::deletePressed, &commands, &ListCommands::removeSelected);
        view.show();
        // Rows 1 and 3 are B and D, so deleting them has to leave A and C.
        selection.select(QItemSelection(model.index(1, 0), model.index(1, 0)), QItemSelectionModel::Select);
        selection.select(QItemSelection(model.index(3, 0), model.index(3, 0)), QItemSelectionModel::Select);

        QTest::keyClick(&view, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(model.paths().join(QString()), QStringLiteral("AC"));
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(selected(), QStringLiteral("AC"));
        // Starts again from nothing, or the second Ctrl+A would pass on what the first one
        // selected.
        selection.clearSelection();
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selected(), QStringLiteral("AC"));
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(model.rowCount(), 0);
    }

    // The list draws its rows itself, to take the selection once per paint; it must look exactly as
    // QTreeView draws it.
    void looksAsQtDrawsIt_data()
    {
        QTest::addColumn<Look>("look");
        QTest::newRow("nothing selected") << Look{};
        // Mixes single rows with two neighbours, 3 and 4.
        QTest::newRow("scattered rows") << Look{{1, 3, 4, 8}};
        QTest::newRow("current row selected, with focus") << Look{{2, 3}, 3, true};
        QTest::newRow("current row not selected, with focus") << Look{{2, 5}, 4, true};
        QTest::newRow("current row without focus") << Look{{2}, 2, false};
        QTest::newRow("hovered row") << Look{{1}, -1, false, 3};
        QTest::newRow("disabled") << Look{{1, 2}, 1, false, -1, false};
        QTest::newRow("columns moved, with focus") << Look{{0, 6}, 6, true, -1, true, true};
        QTest::newRow("alternating colours") << Look{{3}, -1, false, -1, true, false, true};
        // Painting begins at row 18 and not at row 0, so mixing up a row's place on the screen
        // with its number in the model would show.
        QTest::newRow("scrolled down") << Look{{19, 21, 30, 31}, 30, true, -1, true, false, false, 18};
    }

    void looksAsQtDrawsIt()
    {
        QFETCH(Look, look);
        SourceListModel model;
        QStringList paths;
        // Forty rows are more than fit, which the scrolled case needs. Numbers are padded to two
        // digits, as in "track 07.mp3".
        for (int i = 0; i < 40; ++i)
            paths.append(QStringLiteral("/music/track %1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        model.appendPaths(paths);

        SourceListView ours;
        // Both views show the same model, but each has its own selection model: one holding first
        // cells, the other whole rows.
        RowSelectionModel rows(&model);
        QtPaintedView qts;
        QItemSelectionModel cells(&model);
        const QImage drawn = paint(ours, model, rows, look, m_style);
        const QImage expected = paint(qts, model, cells, look, m_style);
        // Sizes are compared first, so that a mismatch is reported with its numbers and not just
        // as unequal images.
        QCOMPARE(drawn.size(), expected.size());
        QVERIFY(drawn == expected);
    }

    // A path too long for its cell keeps its file name and loses the middle of its folders; a file name too
    // long by itself loses its own middle. Whatever is shown fits.
    void longPathsKeepTheirFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("room"); // the cell is as wide as this text
        QTest::addColumn<QString>("startsWith");
        QTest::addColumn<QString>("endsWith");
        const QString deep =
            QStringLiteral("/home/someone/Audiobooks/The Long Title of a Book/Disc 1/Chapter 10.mp3");
        QTest::newRow("fits") << QStringLiteral("/m/a.mp3") << QStringLiteral("/m/a.mp3")
                              << QStringLiteral("/m/a.mp3") << QStringLiteral("/m/a.mp3");
        // The room holds the file name and some folders, so the start of the path stays and the
        // ellipsis stands right before the last slash.
        QTest::newRow("folders give way")
            << deep << QStringLiteral("/home/someone/Audiobooks/Chapter 10.mp3") << QStringLiteral("/home")
            << QStringLiteral("\u2026/Chapter 10.mp3");
        // Exactly as wide as the ellipsis with the file name, which leaves no room for a folder.
        QTest::newRow("only the name fits") << deep << QStringLiteral("\u2026/Chapter 10.mp3")
                                            << QStringLiteral("\u2026/Chapter") << QStringLiteral("10.mp3");
        // The folder goes altogether, and the ellipsis falls within the name: its start and its
        // extension stay.
        QTest::newRow("the name itself is too long")
            << QStringLiteral("/m/An extremely long file name that goes on and on.mp3")
            << QStringLiteral("An extremely long name") << QStringLiteral("An") << QStringLiteral("on.mp3");
    }

    void longPathsKeepTheirFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, room);
        QFETCH(QString, startsWith);
        QFETCH(QString, endsWith);
        // Widths depend on the font, so the room is given as a text and measured here with the
        // same metrics that the eliding uses.
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(room);
        const QString shown = PathDelegate::elided(path, metrics, width);
        // Narrower is fine, wider is not. On failure the message is the text that came out.
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.startsWith(startsWith), qPrintable(shown));
        QVERIFY2(shown.endsWith(endsWith), qPrintable(shown));
    }

    // An empty list says in its middle what to do; once it has rows, it shows them only.
    void anEmptyListShowsAHint()
    {
        SourceListModel model;
        SourceListView view;
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        // The viewport is grabbed only once the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto middle = [&view] {
            const QImage image = view.viewport()->grab().toImage();
            const QRect band(0, image.height() / 2 - 10, image.width(), 20);
            QSet<QRgb> colours;
            for (int y = band.top(); y <= band.bottom(); ++y) {
                for (int x = band.left(); x <= band.right(); ++x)
                    colours.insert(image.pixel(x, y));
            }
            return colours.size();
        };
        QVERIFY2(middle() > 1, "no hint in the middle of the empty list");
        model.appendPaths({QStringLiteral("/music/one.mp3")});
        QCOMPARE(middle(), 1); // the row is at the top; the middle is plain
    }

    // Whatever cells a selection names, the rows it covers are held by their first cells, one index each.
    void selectionHoldsRowsByTheirFirstCells_data()
    {
        // A point's x is the column and its y the row, so {1, 2} is the cell in column 1 of row 2.
        QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of the first and the last cell
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("held"); // the ranges held, as "top-bottom" of column 0
        const int rows = int(QItemSelectionModel::Rows);
        QTest::newRow("a duration cell as a row")
            << QList<QPoint>{{2, 3}, {2, 3}} << rows << QStringLiteral("3-3");
        // Column 0 is not in the block and no Rows flag is given, yet rows 2 to 4 must be held by
        // their first cells.
        QTest::newRow("a block of cells") << QList<QPoint>{{1, 2}, {2, 4}} << 0 << QStringLiteral("2-4");
        QTest::newRow("every cell") << QList<QPoint>{{0, 0}, {2, 6}} << rows << QStringLiteral("0-6");
        QTest::newRow("first cells as they are")
            << QList<QPoint>{{0, 1}, {0, 5}} << 0 << QStringLiteral("1-5");
    }

    void selectionHoldsRowsByTheirFirstCells()
    {
        QFETCH(QList<QPoint>, cells);
        QFETCH(int, flags);
        QFETCH(QString, held);
        SourceListModel model;
        model.appendPaths({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")});
        RowSelectionModel selection(&model);
        selection.select(
            QItemSelection(model.index(cells[0].y(), cells[0].x()), model.index(cells[1].y(), cells[1].x())),
            QItemSelectionModel::Select | QItemSelectionModel::SelectionFlags(flags));
        QStringList ranges;
        // Both edges at column 0 mean that a range is one cell wide, so each row counts once.
        for (const QItemSelectionRange& range : selection.selection()) {
            QCOMPARE(range.left(), 0);
            QCOMPARE(range.right(), 0);
            ranges.append(QStringLiteral("%1-%2").arg(range.top()).arg(range.bottom()));
        }
        // The ranges are compared as they are held: rows 2 to 4 split in two would read "2-2 3-4"
        // and fail.
        QCOMPARE(ranges.join(QLatin1Char(' ')), held);

        // Toggling through another cell of a selected row unselects it.
        selection.select(model.index(cells[0].y(), 2),
                         QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        QVERIFY(!selection.isRowSelectedAt(cells[0].y()));
    }

    // A row is one item: a click on any of its cells acts as a click on its first cell would. (The selection
    // holds rows by their first cells, so a view asking about the cell clicked would find a selected row
    // unselected.)
    void clicksOnAnyColumnActOnTheRow_data()
    {
        QTest::addColumn<Click>("click");
        QTest::addColumn<QList<int>>("selectedAfter");
        // Before each click rows 1 and 3 are selected.
        QTest::newRow("right click on a selected row keeps the selection")
            << Click{Qt::RightButton, {}, 1} << QList<int>{1, 3};
        QTest::newRow("Ctrl+click on a selected row unselects it")
            << Click{Qt::LeftButton, Qt::ControlModifier, 3} << QList<int>{1};
        QTest::newRow("Ctrl+click on another row adds it")
            << Click{Qt::LeftButton, Qt::ControlModifier, 5} << QList<int>{1, 3, 5};
        QTest::newRow("click on a selected row selects it alone")
            << Click{Qt::LeftButton, {}, 3} << QList<int>{3};
        QTest::newRow("click on another row selects it alone")
            << Click{Qt::LeftButton, {}, 6} << QList<int>{6};
    }

    void clicksOnAnyColumnActOnTheRow()
    {
        QFETCH(Click, click);
        QFETCH(QList<int>, selectedAfter);
        // The expected rows are the same for every column. Model and view are built anew each
        // time, so no click starts from the selection left by the one before.
        for (int column = 0; column < SourceListModel::ColumnCount; ++column) {
            SourceListModel model;
            model.appendPaths({QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3"),
                               QStringLiteral("/music/c.mp3"), QStringLiteral("/music/d.mp3"),
                               QStringLiteral("/music/e.mp3"), QStringLiteral("/music/f.mp3"),
                               QStringLiteral("/music/g.mp3")});
            SourceListView view;
            view.setModel(&model);
            view.resize(600, 300);
            view.show();
            // No selection model is set here: the one under test is the one the view has by
            // itself.
            RowSelectionModel* selection = view.rowSelection();
            QVERIFY(selection);
            selection->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Makes row 3 current while rows 1 and 3 stay selected, so every click starts from the
            // same state.
            selection->setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);

            // visualRect gives viewport coordinates, which is why the click goes to the viewport
            // as well.
            const QPoint at = view.visualRect(model.index(click.row, column)).center();
            QTest::mouseClick(view.viewport(), click.button, click.modifiers, at);

            QList<int> selected;
            for (int row = 0; row < model.rowCount(); ++row) {
                if (selection->isRowSelectedAt(row))
                    selected.append(row);
            }
            QCOMPARE(selected, selectedAfter);
        }
    }

    // The tooltip is the one of the cell under the pointer, although a point of a row stands for its first
    // cell.
    void tooltipsComeFromTheCellUnderThePointer_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("tooltip");
        // The two texts differ in their first line, the path, so each shows which cell was asked.
        QTest::newRow("file") << int(SourceListModel::FileColumn)
                              << QStringLiteral(
                                     "/music/broken.mp3\nThis file cannot be read: Invalid data found");
        QTest::newRow("duration") << int(SourceListModel::DurationColumn)
                                  << QStringLiteral("This file cannot be read: Invalid data found");
    }

    void tooltipsComeFromTheCellUnderThePointer()
    {
        QFETCH(int, column);
        QFETCH(QString, tooltip);
        SourceListModel model;
        model.appendPaths({QStringLiteral("/music/broken.mp3")});
        AudioFacts unreadable;
        unreadable.error = QStringLiteral("Invalid data found");
        // The result is matched to its row by the row's id, not by its position.
        model.applyProbeResults({{model.row(0).id, unreadable}});
        SourceListView view;
        view.setModel(&model);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QPoint at = view.visualRect(model.index(0, column)).center();
        // Stands for the pointer resting on the cell, without waiting for the tooltip delay.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tooltip);
        // A tooltip left open would satisfy the wait for a visible one in the next data row.
        QToolTip::hideText();
    }

private:
    // A widget does not own the style set on it, so the style is kept here, where it outlives the
    // views that each test creates.
    MarkingStyle m_style;
};

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
