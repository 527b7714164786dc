#pragma once

#include <QObject>
#include <functional>

class Prompts;
class RowSelectionModel;
class Shell;
class SourceListModel;

// The commands that act on the selected rows of the source list: the item commands of its context menu, the
// four move buttons, dragging rows within the list and the header clicks that sort it.
class ListCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListCommands)

public:
    ListCommands(SourceListModel& model, RowSelectionModel& selection, Prompts& prompts, Shell& shell,
                 QObject* parent = nullptr);

    void openSelected();
    void showSelectedInFolder();
    void showSelectedProperties();
    void removeSelected();
    void trashSelected();
    void selectAll();
    void clear();
    void showFileProperties(const QString& path);
    // Moves one file to the desktop's trash; true when it went.
    static bool moveFileToTrash(const QString& path);

    void moveUp();
    void moveDown();
    void moveToTop();
    void moveToBottom();
    void moveSelectedBefore(int targetRow);
    void sortBy(int column);

    // The selected rows, in list order.
    QList<int> selectedRows() const;

signals:
    // The rows were reordered by a move command; the list should show `row` and take the keyboard focus.
    void rowsMoved(int row);

private:
    QList<bool> selectionFlags() const;
    // Moves the selected rows into the order that `orderFor` gives for them (order[newRow] = oldRow); in
    // sorted mode, or when the order changes nothing, the rows stay where they are. An empty order does
    // nothing.
    void moveSelected(const std::function<QList<int>(const QList<bool>&)>& orderFor);
    // Runs `reorder`, which answers the order it gave the rows, and keeps the rows flagged in `selected` (by
    // their rows before) selected. Answers the row to show: the current row when it is selected, else the
    // first selected row, else -1.
    int reorderKeepingSelection(const QList<bool>& selected, const std::function<QList<int>()>& reorder);
    template<typename Action> void forEachSelectedFile(Action action);

    SourceListModel& m_model;
    RowSelectionModel& m_selection;
    Prompts& m_prompts;
    Shell& m_shell;
};
