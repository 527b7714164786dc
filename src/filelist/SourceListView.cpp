/*
 * Lets the user drag rows within the list, but leaves the reordering to whoever receives
 * rowsDropped(). startDrag() packs up the selection, the enter and move handlers let in just the
 * drags isOwnDrag() recognises, and dropEvent() turns the drop point into a target row.
 */
#include "SourceListView.h"

#include "SourceListModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

SourceListView::SourceListView(QWidget* parent)
    : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
}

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
    // The drag takes ownership of the mime data, and Qt deletes the drag itself when it is over.
    drag->setMimeData(model()->mimeData(selectedIndexes()));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void SourceListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event)) {
        QTreeView::dragEnterEvent(event);
        // Comes after the base class, which may have ignored the event; the last word has to be an
        // acceptance.
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SourceListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnDrag(event)) {
        QTreeView::dragMoveEvent(event);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SourceListView::dropEvent(QDropEvent* event)
{
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QModelIndex target = indexAt(event->position().toPoint());
    // QTreeView::dropEvent() is not called, so its tidying up is done here: end the auto-scroll,
    // leave the dragging state and repaint to wipe the drop indicator.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    emit rowsDropped(target.isValid() ? target.row() : -1);
}

void SourceListView::keyPressEvent(QKeyEvent* event)
{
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
