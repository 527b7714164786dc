#pragma once

#include <QObject>
#include <QUndoStack>
#include <functional>

class RowSelectionModel;
class SourceListModel;

// What was done to the source list, step by step, to be undone and redone: adds (recorded as the model
// reports them, whoever made them), removals, "Clear", moves, drags, sorts and leaving sorted mode.
//
// Steps name rows by their ids, never by their places, so that changes that are not steps (rows whose files
// went to the trash, rows re-placed as their durations arrive while the list is sorted by duration) leave the
// steps around them working: a step undone puts back what it took and orders what is still there.
class ListHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListHistory)

public:
    // The steps kept: a step of a long list holds one id per row, or the rows it took out.
    static constexpr int kStepsKept = 100;

    ListHistory(SourceListModel& model, RowSelectionModel& selection, QObject* parent = nullptr);
    ~ListHistory() override;

    QUndoStack& stack() { return m_stack; }

    // Takes the rows (in any order) out of the list as one step, "Remove 3 Files".
    void remove(const QList<int>& rows);
    // Empties the list as one step, "Clear".
    void clear();
    // Runs `reorder`, which reorders the rows (and may change how the list is sorted) and answers the order
    // it gave them (order[newRow] = oldRow), as one step named `text`; the selection stays with its rows.
    // Answers the row to show, as RowSelectionModel::keepThrough() does.
    int reorder(const QString& text, const std::function<QList<int>()>& reorder);

    // "1 File", "3 Files": how step names count rows.
    static QString files(qsizetype count);

    // What the steps share: the list, its selection, and the row a step wants shown.
    struct Parts
    {
        SourceListModel& model;
        RowSelectionModel& selection;
        int shown = -1;
    };

signals:
    // An undo or a redo changed the list; `row` is the row to show, or -1.
    void stepped(int row);

private:
    void push(QUndoCommand* step);

    Parts m_parts;
    QUndoStack m_stack;
    bool m_pushing = false;
};
