#pragma once

#include <QTreeView>

class RowSelectionModel;

// The list view of the source files: a flat list of whole rows. Rows dragged within it are reported as a drop
// position, the Delete key as a request to remove the selection, and Ctrl+A selects every row whatever other
// modifiers are held. Files dragged in from outside are left to the window.
//
// The rows are the items: the view selects through a RowSelectionModel, which holds each selected row by its
// first cell, and every point of a row stands for that cell (indexAt()), so that clicking any column of a
// selected row finds it selected. Tooltips still come from the cell under the pointer.
//
// Painting asks the selection once per paint about the rows on screen. QTreeView asks it about every painted
// cell, and each such question costs time in proportion to the number of selection ranges: with tens of
// thousands of scattered selected rows a repaint took tens of milliseconds.
class SourceListView : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListView)

public:
    explicit SourceListView(QWidget* parent = nullptr);

    // Also gives the view a RowSelectionModel of its own for the new model.
    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    // The selection, when it is a RowSelectionModel (as setModel() makes it).
    RowSelectionModel* rowSelection() const;
    // The first cell of the row at `point`.
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // The selected rows were dropped onto `targetRow`, or below the last row when it is -1.
    void rowsDropped(int targetRow);
    void deletePressed();

protected:
    // F2 edits the current row's chapter name, as does a double click on the Chapter column: every point of a
    // row stands for its first cell (indexAt()), which is not the one to edit.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
    // The row a drop at `point` goes above, or -1 below the last row.
    int dropRowAt(const QPoint& point) const;
    // Shows where dropped rows would go: a line above `row`, below the last row for -1, none for kNoDrop.
    void showDropLine(int row);
    QRect dropLineRect() const;
    bool showHelp(QHelpEvent* event);
    // Works out which of the rows from `firstRow` to `lastRow` are selected.
    // The quiet line an empty list shows in its middle.
    void paintEmptyHint();
    void takeSelectionOf(int firstRow, int lastRow);
    bool isRowSelected(int row) const;
    // The model's columns in the order shown, without the hidden ones.
    QList<int> shownColumns() const;

    // The header's own selection, which stays empty (see setSelectionModel).
    QItemSelectionModel* m_headerSelection = nullptr;
    int m_hoverRow = -1;
    static constexpr int kNoDrop = -2;
    int m_dropRow = kNoDrop;
    // Whether the rows being painted are selected: row m_paintFirstRow + i is at i.
    int m_paintFirstRow = 0;
    QList<bool> m_paintSelected;
};
