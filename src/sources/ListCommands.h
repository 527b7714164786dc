#pragma once

#include <QObject>
#include <functional>

class ListHistory;
class Prompts;
class RowSelectionModel;
class Shell;
class SourceListModel;

// The commands that act on the selected rows of the source list: the item commands of its context menu, the
// four move buttons, dragging rows within the list, the header clicks that sort it and the way back from
// sorted mode. Each change of the list but the trash's is a step of its history, to be undone.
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
    // What "Move File to Trash..." asks, naming the file, or how many there are.
    static QString trashQuestion(const QStringList& paths);
    // Moves one file to the desktop's trash; true when it went.
    static bool moveFileToTrash(const QString& path);

    void moveUp();
    void moveDown();
    void moveToTop();
    void moveToBottom();
    void moveSelectedBefore(int targetRow);
    void sortBy(int column);
    // Leaves sorted mode with the rows where they stand, so that they can be moved by hand again.
    void keepThisOrder();

    ListHistory& history() { return *m_history; }

    // The selected rows, in list order.
    QList<int> selectedRows() const;

signals:
    // The rows were reordered by a move command; the list should show `row` and take the keyboard focus.
    void rowsMoved(int row);

private:
    // Moves the selected rows into the order that `orderFor` gives for them (order[newRow] = oldRow), as a
    // step named by `text` with the number of rows filled in; in sorted mode, or when the order changes
    // nothing, the rows stay where they are. An empty order does nothing.
    void moveSelected(const QString& text, const std::function<QList<int>(const QList<bool>&)>& orderFor);
    template<typename Action> void forEachSelectedFile(Action action);

    SourceListModel& m_model;
    RowSelectionModel& m_selection;
    Prompts& m_prompts;
    Shell& m_shell;
    ListHistory* m_history = nullptr;
};
