#pragma once

#include <QTreeView>

// The list view of the source files: rows dragged within it are reported as a drop position, the Delete key
// as a request to remove the selection, and Ctrl+A selects every row whatever other modifiers are held.
// Files dragged in from outside are left to the window.
class SourceListView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListView)

public:
    explicit SourceListView(QWidget* parent = nullptr);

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

private:
    bool isOwnDrag(const QDropEvent* event) const;
};
