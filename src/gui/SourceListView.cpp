/*
 * Runs a flat list in which the row, not the cell, is what gets selected, dragged, hovered and
 * painted. indexAt() turns every point into the row's first cell, and the code that needs the real
 * column goes round it. A paint starts in paintEvent(), which caches the selection of the exposed
 * rows, passes through QTreeView and comes back to drawRow(), which reads that cache through
 * isRowSelected(). During a drag, m_dropRow links the drag handlers to paintEvent(). A drop ends
 * in the rowsDropped signal, and the receiver has to do the reordering.
 */
#include "SourceListView.h"

#include "PathDelegate.h"
#include "RowSelectionModel.h"
#include "SourceListModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

SourceListView::SourceListView(QWidget* parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets QTreeView use one row height for all rows instead of measuring each, which counts in a
    // long list. It holds only while the rows really are equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Rows go above the row under the pointer; the view draws that line itself (see showDropLine).
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    // Long paths lose the middle of their folders, not the file name at their end; the tooltip shows the
    // whole path.
    setItemDelegateForColumn(SourceListModel::FileColumn, new PathDelegate(this));
}

// QTreeView makes a plain selection model for each new model. This method lets it do so and then
// swaps in a RowSelectionModel.
void SourceListView::setModel(QAbstractItemModel* newModel)
{
    QItemSelectionModel* const before = selectionModel();
    QTreeView::setModel(newModel);
    QItemSelectionModel* const made = selectionModel();
    // Without a model, or when the same model is set again and QTreeView keeps its selection,
    // there is nothing to swap.
    if (!newModel || made == before)
        return;
    // The swap comes before the delete, because until then the view still uses the old object.
    setSelectionModel(new RowSelectionModel(newModel, this));
    delete made; // made by QTreeView for this view alone, and no longer in use
}

RowSelectionModel* SourceListView::rowSelection() const
{
    return qobject_cast<RowSelectionModel*>(selectionModel());
}

// An invalid index, as for a point below the last row, is passed on unchanged, so its row() is -1.
// Hover tracking and drop positions rely on that.
QModelIndex SourceListView::indexAt(const QPoint& point) const
{
    const QModelIndex cell = QTreeView::indexAt(point);
    return cell.isValid() ? cell.siblingAtColumn(0) : cell;
}

// Also runs inside QTreeView::setModel(), which installs its own selection model through this
// virtual method.
void SourceListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTreeView::setSelectionModel(selectionModel);
    // QTreeView hands the rows' selection to the header too, which shows nothing of it but goes through every
    // range at each change to work out what to repaint: with 50,000 selected ranges, milliseconds each time.
    // The header gets a selection of its own instead, which stays empty.
    if (!model() || header()->selectionModel() != selectionModel)
        return;
    // Deleted only after the header has its replacement. The first time this is null, and deleting
    // null does nothing.
    QItemSelectionModel* previous = m_headerSelection;
    m_headerSelection = new QItemSelectionModel(model(), this);
    header()->setSelectionModel(m_headerSelection);
    delete previous;
}

// A drag from another program has no source widget. The format test also leaves out drags that
// start in this view but carry no rows.
bool SourceListView::isOwnDrag(const QDropEvent* event) const
{
    return event->source() == this && event->mimeData()->hasFormat(SourceListModel::rowDragMimeType());
}

void SourceListView::startDrag(Qt::DropActions)
{
    // The drop itself reorders the rows; nothing is removed when the drag ends, whatever it reports.
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(selectedIndexes()));
    // Blocks until the drag is over. For a drop within the list, dropEvent() and the receivers of
    // rowsDropped run during this call.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void SourceListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event)) {
        QTreeView::dragEnterEvent(event);
        // Accepted after the base class has run, because that may have ignored the event on the
        // model's advice.
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SourceListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnDrag(event)) {
        // The base class also starts the automatic scrolling near the edges, which dropEvent() has
        // to stop again.
        QTreeView::dragMoveEvent(event);
        event->acceptProposedAction();
        showDropLine(dropRowAt(event->position().toPoint()));
    } else {
        event->ignore();
    }
}

void SourceListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropLine(kNoDrop);
    QTreeView::dragLeaveEvent(event);
}

// Any point of a row counts for that row, its lower half included: a drop on row 4 goes above row
// 4. The end of the list is reached only through the empty space below the rows.
int SourceListView::dropRowAt(const QPoint& point) const
{
    const QModelIndex target = indexAt(point);
    return target.isValid() ? target.row() : -1;
}

void SourceListView::showDropLine(int row)
{
    // Dropping onto a selected row changes nothing, so no line shows there.
    if (row >= 0 && isRowSelected(row))
        row = kNoDrop;
    if (row == m_dropRow)
        return;
    constexpr int kLineMargin = 2;
    // dropLineRect() depends on m_dropRow, so the call before the assignment repaints the old
    // place and the one after it the new. The rectangle has no height of its own: a line at y = 40
    // repaints the pixels 38 to 41. For kNoDrop the width is 0 and nothing is repainted.
    viewport()->update(dropLineRect().adjusted(0, -kLineMargin, 0, kLineMargin));
    m_dropRow = row;
    viewport()->update(dropLineRect().adjusted(0, -kLineMargin, 0, kLineMargin));
}

// With three unscrolled rows of 18 pixels, row 1 gives y = 18 and -1 gives 53 + 1 = 54, just under
// the last row. An empty list puts the line at the top.
QRect SourceListView::dropLineRect() const
{
    if (m_dropRow == kNoDrop || !model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    int y = 0;
    if (m_dropRow >= 0)
        y = visualRect(model()->index(m_dropRow, 0, rootIndex())).top();
    else if (rows > 0)
        y = visualRect(model()->index(rows - 1, 0, rootIndex())).bottom() + 1;
    return QRect(0, y, viewport()->width(), 0);
}

void SourceListView::dropEvent(QDropEvent* event)
{
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    showDropLine(kNoDrop);
    // QTreeView::dropEvent() is not called, so the model never gets the data, and the clean-up
    // after the drag has to be done here. The signal comes last, so receivers change the model
    // when the line is gone and the view is idle again.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    emit rowsDropped(dropRowAt(event->position().toPoint()));
}

bool SourceListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid())
        return QTreeView::edit(index, trigger, event);
    const QModelIndex chapter = index.siblingAtColumn(SourceListModel::ChapterColumn);
    switch (trigger) {
    case EditKeyPressed:
        return QTreeView::edit(chapter, trigger, event);
    case DoubleClicked: {
        // The index names the first cell wherever the click was, so the column comes from the
        // pointer's x position. Returning false elsewhere means that no editor opened.
        const auto* click = static_cast<QMouseEvent*>(event);
        const bool onChapter =
            click && columnAt(click->position().toPoint().x()) == SourceListModel::ChapterColumn;
        return onChapter && QTreeView::edit(chapter, trigger, event);
    }
    default:
        return QTreeView::edit(index, trigger, event);
    }
}

void SourceListView::keyPressEvent(QKeyEvent* event)
{
    // Only reported; the rows stay until the receiver of the signal removes them.
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool SourceListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Noted before the base class handles the event, for drawRow() to mark the whole row.
        // Empty space gives -1.
        m_hoverRow = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hoverRow = -1;
        break;
    // Help events bypass the base class, which would look up the cell with indexAt() and show the
    // first cell's help for every column.
    case QEvent::ToolTip:
    case QEvent::QueryWhatsThis:
    case QEvent::WhatsThis:
        return showHelp(static_cast<QHelpEvent*>(event));
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

bool SourceListView::showHelp(QHelpEvent* event)
{
    // The help of the cell under the pointer, not of the first cell indexAt() answers for every point of a
    // row.
    const QModelIndex cell = QTreeView::indexAt(event->pos());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(cell);
    if (cell == currentIndex())
        option.state |= QStyle::State_HasFocus;
    QAbstractItemDelegate* delegate = itemDelegateForIndex(cell);
    return delegate && delegate->helpEvent(event, this, option, cell);
}

QRegion SourceListView::visualRegionForSelection(const QItemSelection& selection) const
{
    // QTreeView works out a rectangle for each range, looking each one up; a change of many ranges simply
    // repaints the whole list.
    constexpr int kManyRanges = 256;
    // Up to 256 ranges get an exact region. From 257 on, the whole viewport is returned, which may
    // repaint too much but never too little.
    if (selection.size() > kManyRanges)
        return viewport()->rect();
    return QTreeView::visualRegionForSelection(selection);
}

void SourceListView::paintEvent(QPaintEvent* event)
{
    m_paintSelected.clear();
    if (model() && selectionModel()) {
        const QRect area = event->rect();
        const QModelIndex top = indexAt(QPoint(0, area.top()));
        const QModelIndex bottom = indexAt(QPoint(0, area.bottom()));
        // When the area reaches below the last row, `bottom` is invalid and the span ends at the
        // last row. If even its top lies below the rows, none needs caching.
        if (top.isValid())
            takeSelectionOf(top.row(), bottom.isValid() ? bottom.row() : model()->rowCount(rootIndex()) - 1);
    }
    QTreeView::paintEvent(event);
    // The cache holds for this paint only. Left filled, it would give isRowSelected() outdated
    // answers after the next change of selection.
    m_paintSelected.clear();
    if (model() && model()->rowCount(rootIndex()) == 0)
        paintEmptyHint();
    if (m_dropRow != kNoDrop) {
        QPainter painter(viewport());
        QStyleOption line;
        line.initFrom(this);
        line.rect = dropLineRect();
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &line, &painter, this);
    }
}

void SourceListView::paintEmptyHint()
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Drop audio files or folders here"));
}

// Goes through the ranges once and clips each to the span. For rows 10 to 29 the list has 20
// entries, and a selected range 5 to 12 is cut to 10 to 12 and sets entries 0 to 2. Needs a
// selection model and firstRow <= lastRow.
void SourceListView::takeSelectionOf(int firstRow, int lastRow)
{
    m_paintFirstRow = firstRow;
    m_paintSelected.fill(false, lastRow - firstRow + 1);
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        // Only top-level ranges that include the first column count, since a row is judged by its
        // first cell.
        if (range.parent() != rootIndex() || range.left() != 0)
            continue;
        const int top = std::max(range.top(), firstRow);
        const int bottom = std::min(range.bottom(), lastRow);
        for (int row = top; row <= bottom; ++row)
            m_paintSelected[row - firstRow] = true;
    }
}

bool SourceListView::isRowSelected(int row) const
{
    // A row is selected when its first cell is: the whole row shows it.
    const int at = row - m_paintFirstRow;
    // Outside a paint the cache is empty, so each row is looked up in the selection model.
    // showDropLine() relies on this.
    if (at < 0 || at >= m_paintSelected.size())
        return selectionModel() && selectionModel()->isSelected(model()->index(row, 0, rootIndex()));
    return m_paintSelected[at];
}

// If the header shows columns 2, 0, 1 and column 0 is hidden, the result is 2, 1.
QList<int> SourceListView::shownColumns() const
{
    QList<int> columns;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void SourceListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Drawn as QTreeView draws a row of a flat list, with whole rows selected and the focus frame around the
    // whole current row, but with the selection taken from what paintEvent worked out.
    const QList<int> columns = shownColumns();
    const int row = index.row();
    const QModelIndex parent = index.parent();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const bool focusOnRow = allColumnsShowFocus() && focused && current.isValid() && current.row() == row &&
                            current.parent() == parent;
    const int treeColumn = treePosition() >= 0 ? treePosition() : header()->logicalIndex(0);

    QStyleOptionViewItem opt = option;
    opt.showDecorationSelected = (selectionBehavior() & SelectRows) || option.showDecorationSelected;
    for (int i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        const QModelIndex cell = model()->index(row, column, parent);
        if (!cell.isValid())
            continue;
        // The logical numbers of the neighbours on screen, with -1 for none. For columns 0, 1, 2
        // in that order and the tree in column 0, the cells become Beginning, Middle and End.
        const int previous = i > 0 ? columns[i - 1] : -1;
        const int next = i + 1 < columns.size() ? columns[i + 1] : -1;
        if (columns.size() == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
            opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        else if (column == treeColumn || (next != 0 && previous == -1))
            opt.viewItemPosition = QStyleOptionViewItem::Beginning;
        else if (next == 0 || next == -1)
            opt.viewItemPosition = QStyleOptionViewItem::End;
        else
            opt.viewItemPosition = QStyleOptionViewItem::Middle;

        // `opt` is reused for all cells, so the state starts afresh each time; otherwise one
        // cell's focus flag would carry over to the next.
        opt.state = option.state;
        opt.state.setFlag(QStyle::State_Selected, isRowSelected(row));
        if (focused && !allColumnsShowFocus() && cell == current)
            opt.state |= QStyle::State_HasFocus;
        opt.state.setFlag(QStyle::State_MouseOver, selectionBehavior() == SelectRows && row == m_hoverRow);

        if (alternatingRowColors())
            opt.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);

        opt.rect = QRect(columnViewportPosition(column), option.rect.y(), header()->sectionSize(column),
                         option.rect.height());
        // The row background is drawn without the selection, which is left to the delegate: it
        // gets `opt` with the flag still set.
        QStyleOptionViewItem panel = opt;
        panel.state &= ~QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, painter, this);
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }

    if (focusOnRow) {
        QStyleOptionFocusRect frame;
        // Copies only the common part of the option. The focus rectangle's own background colour
        // is filled in below.
        frame.QStyleOption::operator=(option);
        frame.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group =
            (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        frame.backgroundColor =
            option.palette.color(group, isRowSelected(row) ? QPalette::Highlight : QPalette::Window);
        // The frame follows horizontal scrolling: with x = 0, a header 600 long and scrolled by 50
        // gives a frame from -50, 600 wide.
        const int x = option.showDecorationSelected ? 0 : header()->sectionPosition(0);
        const QRect area(x - header()->offset(), option.rect.y(), header()->length() - x,
                         option.rect.height());
        frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), area);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter);
        // When the first column has been moved and the frame starts at it, the columns before it
        // get a second frame.
        if (!option.showDecorationSelected && header()->sectionsMoved() && header()->visualIndex(0) != 0) {
            frame.rect = style()->visualRect(
                layoutDirection(), viewport()->rect(),
                QRect(0, option.rect.y(), header()->sectionPosition(0), option.rect.height()));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter);
        }
    }
}
