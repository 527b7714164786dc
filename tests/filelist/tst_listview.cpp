/*
 * Paints the same list twice, once with SourceListView's own row drawing and once with
 * QTreeView's, and requires the two images to be identical. Each table row is a Look, the state of
 * the view to set up; paint() applies it to either view and grabs the result. Both views share one
 * model and one MarkingStyle, which turns otherwise invisible item states into coloured squares.
 */
#include "SourceListModel.h"
#include "SourceListView.h"

#include <QHeaderView>
#include <QHoverEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>

namespace {

// The list painted by QTreeView itself, to compare against.
class QtPaintedView final : public SourceListView
{
protected:
    // The qualified call skips SourceListView's version, so row drawing is the one thing in which
    // the two views differ.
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
    MarkingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The focus frame gets a 4 pixel square at its top right corner in the background colour
        // it was given, so a wrong colour shows too.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
            painter->fillRect(QRect(frame->rect.right() - 4, frame->rect.top(), 4, 4),
                              frame->backgroundColor);
            return;
        }
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element != PE_PanelItemViewItem || !item)
            return;
        // The flags stay raw bits rather than 0 or 1; the colour formula below only needs set and
        // clear to differ.
        const int marks[] = {
            int(item->viewItemPosition),       int(item->state & State_MouseOver),
            int(item->state & State_HasFocus), int(item->state & State_Active),
            int(item->state & State_Enabled),  int(item->features & QStyleOptionViewItem::Alternate),
            item->palette.currentColorGroup()};
        int x = item->rect.left();
        for (int mark : marks) {
            // The value picks the hue: a clear flag is 0 and red, State_Enabled is 1 and gives 47,
            // State_HasFocus is 256 and gives 12032 % 360 = 152.
            painter->fillRect(QRect(x, item->rect.top(), 3, 3), QColor::fromHsv((mark * 47) % 360, 255, 255));
            x += 3;
        }
    }
};

// The table rows fill this by position, so the order of the fields is part of the test data. For
// current and hovered, -1 means no row.
struct Look
{
    QList<int> selected;
    int current = -1;
    bool focused = false;
    int hovered = -1;
    bool enabled = true;
    bool sizeColumnFirst = false;
    bool alternating = false;
    int scrolledTo = 0;
};

} // namespace

// The macro specialises a Qt template and has to stand at global scope, hence the break in the
// unnamed namespace.
Q_DECLARE_METATYPE(Look)

namespace {

QImage paint(SourceListView& view, SourceListModel& model, const Look& look, QStyle& style)
{
    QItemSelectionModel selection(&model);
    view.setModel(&model);
    // Has to follow setModel, which gives the view a new selection model of its own.
    view.setSelectionModel(&selection);
    view.resize(420, 260);
    view.setStyle(&style);
    QPalette palette = view.palette();
    // Each colour group gets its own highlight, so a row painted with the wrong group differs in
    // the image.
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::darkGreen);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Qt::darkGray);
    view.setPalette(palette);
    view.setEnabled(look.enabled);
    view.setAlternatingRowColors(look.alternating);
    // moveSection counts by visual position, so the column is first translated from its logical
    // number.
    if (look.sizeColumnFirst)
        view.header()->moveSection(view.header()->visualIndex(SourceListModel::SizeColumn), 0);
    for (int row : look.selected)
        selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate leaves the selection alone, which lets a row be current without being selected, as
    // with rows 2 and 5 selected and row 4 current.
    if (look.current >= 0)
        selection.setCurrentIndex(model.index(look.current, 0), QItemSelectionModel::NoUpdate);
    view.show();
    if (!look.focused)
        view.setFocusPolicy(Qt::NoFocus);
    if (look.focused) {
        view.activateWindow();
        view.setFocus();
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the window did not become active");
    }
    // Comes before the hover, whose point is taken from where the row lies after scrolling.
    view.scrollTo(model.index(look.scrolledTo, 0), QAbstractItemView::PositionAtTop);
    if (look.hovered >= 0) {
        const QPoint at = view.visualRect(model.index(look.hovered, 0)).center();
        // A made-up event marks the row as hovered without depending on where the real pointer is.
        QHoverEvent hover(QEvent::HoverMove, at, view.viewport()->mapToGlobal(at), QPoint(-1, -1));
        QCoreApplication::sendEvent(view.viewport(), &hover);
    }
    const QImage image = view.grab().toImage();
    // The selection dies with this call and the model goes on to the next view, so the view lets
    // go of both.
    view.setModel(nullptr);
    return image;
}

} // namespace

class TestListView final : public QObject
{
    Q_OBJECT

private slots:
    // The list draws its rows itself, to take the selection once per paint; it must look exactly as
    // QTreeView draws it.
    void looksAsQtDrawsIt_data()
    {
        QTest::addColumn<Look>("look");
        QTest::newRow("nothing selected") << Look{};
        QTest::newRow("scattered rows") << Look{{1, 3, 4, 8}};
        QTest::newRow("current row selected, with focus") << Look{{2, 3}, 3, true};
        QTest::newRow("current row not selected, with focus") << Look{{2, 5}, 4, true};
        QTest::newRow("current row without focus") << Look{{2}, 2, false};
        QTest::newRow("hovered row") << Look{{1}, -1, false, 3};
        QTest::newRow("disabled") << Look{{1, 2}, 1, false, -1, false};
        QTest::newRow("columns moved, with focus") << Look{{0, 6}, 6, true, -1, true, true};
        QTest::newRow("alternating colours") << Look{{3}, -1, false, -1, true, false, true};
        QTest::newRow("scrolled down") << Look{{19, 21, 30, 31}, 30, true, -1, true, false, false, 18};
    }

    void looksAsQtDrawsIt()
    {
        QFETCH(Look, look);
        SourceListModel model;
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths.append(QStringLiteral("/music/track %1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        model.appendPaths(paths);

        SourceListView ours;
        QtPaintedView qts;
        const QImage drawn = paint(ours, model, look, m_style);
        const QImage expected = paint(qts, model, look, m_style);
        // Compared first, so that a difference in size is reported with its numbers.
        QCOMPARE(drawn.size(), expected.size());
        QVERIFY(drawn == expected);
    }

private:
    // setStyle does not take ownership; as a member the style outlives both views.
    MarkingStyle m_style;
};

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
