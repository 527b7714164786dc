#pragma once

#include <QTreeView>

// The list view of the source files: a flat list of whole rows. Rows dragged within it are reported as a drop
// position, the Delete key as a request to remove the selection, and Ctrl+A selects every row whatever other
// modifiers are held. Files dragged in from outside are left to the window.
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

    void setSelectionModel(QItemSelectionModel* selectionModel) override;

signals:
    // The selected rows were dropped onto `targetRow`, or below the last row when it is -1.
    void rowsDropped(int targetRow);
    void deletePressed();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
    // Works out which cells of the rows from `firstRow` to `lastRow` are selected.
    void takeSelectionOf(int firstRow, int lastRow);
    bool isCellSelected(int row, int column) const;
    // The model's columns in the order shown, without the hidden ones.
    QList<int> shownColumns() const;

    // The header's own selection, which stays empty (see setSelectionModel).
    QItemSelectionModel* m_headerSelection = nullptr;
    int m_hoverRow = -1;
    // The selected cells of the rows being painted: row m_paintFirstRow + i, column c is at i * columns + c.
    int m_paintFirstRow = 0;
    int m_paintColumns = 0;
    QList<bool> m_paintSelected;
};
