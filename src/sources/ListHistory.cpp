#include "ListHistory.h"

#include "RowSelectionModel.h"
#include "SourceListModel.h"

#include <numeric>
#include <utility>

namespace {

// Rows added to the list; recorded once they are there.
class AddStep final : public QUndoCommand
{
public:
    AddStep(ListHistory::Parts& parts, QList<quint64> ids)
        : QUndoCommand(ListHistory::tr("Add %1").arg(ListHistory::files(ids.size())))
        , m_parts(parts)
        , m_ids(std::move(ids))
    {}

    void undo() override
    {
        m_taken = m_parts.model.takeRows(m_parts.model.rowsWithIds(m_ids));
        m_parts.shown = -1;
    }

    void redo() override
    {
        if (std::exchange(m_done, false))
            return; // added before it was recorded
        m_parts.model.putBack(std::move(m_taken));
        const QList<int> rows = m_parts.model.rowsWithIds(m_ids);
        m_parts.selection.selectRowsAlone(rows);
        m_parts.shown = rows.value(0, -1);
    }

private:
    ListHistory::Parts& m_parts;
    QList<quint64> m_ids;
    TakenRows m_taken;
    bool m_done = true;
};

// Rows taken out of the list: "Remove from List", the Delete key, "Clear".
class RemoveStep final : public QUndoCommand
{
public:
    RemoveStep(ListHistory::Parts& parts, const QString& text, const QList<int>& rows)
        : QUndoCommand(text)
        , m_parts(parts)
    {
        m_ids.reserve(rows.size());
        for (int row : rows)
            m_ids.append(parts.model.row(row).id);
    }

    void redo() override
    {
        // The selection goes with its rows; clearing it first spares the model from carrying it through.
        m_parts.selection.clearSelection();
        m_taken = m_parts.model.takeRows(m_parts.model.rowsWithIds(m_ids));
        m_parts.shown = -1;
    }

    void undo() override
    {
        m_parts.model.putBack(std::move(m_taken));
        const QList<int> rows = m_parts.model.rowsWithIds(m_ids);
        m_parts.selection.selectRowsAlone(rows);
        m_parts.shown = rows.value(0, -1);
    }

private:
    ListHistory::Parts& m_parts;
    QList<quint64> m_ids;
    TakenRows m_taken;
};

// A new order of the rows, and perhaps a new way of keeping it: moves, drags, sorts, "Keep This Order". It
// holds the order and sort state that undoing (or redoing) it goes back to.
class ReorderStep final : public QUndoCommand
{
public:
    ReorderStep(ListHistory::Parts& parts, const QString& text, std::function<QList<int>()> reorder)
        : QUndoCommand(text)
        , m_parts(parts)
        , m_reorder(std::move(reorder))
    {}

    void redo() override
    {
        if (!m_reorder) {
            swap();
            return;
        }
        m_ids = m_parts.model.ids();
        m_state = m_parts.model.sortState();
        m_parts.shown = m_parts.selection.keepThrough(m_reorder);
        m_reorder = nullptr;
    }

    void undo() override { swap(); }

private:
    void swap()
    {
        QList<quint64> ids = m_parts.model.ids();
        const SortState state = m_parts.model.sortState();
        m_parts.model.setSortState(m_state);
        m_parts.shown = m_parts.selection.keepThrough([this] { return m_parts.model.arrange(m_ids); });
        m_ids = std::move(ids);
        m_state = state;
    }

    ListHistory::Parts& m_parts;
    std::function<QList<int>()> m_reorder; // for the first run
    QList<quint64> m_ids;
    SortState m_state;
};

} // namespace

ListHistory::ListHistory(SourceListModel& model, RowSelectionModel& selection, QObject* parent)
    : QObject(parent)
    , m_parts{model, selection}
{
    m_stack.setUndoLimit(kStepsKept);
    connect(&model, &SourceListModel::rowsAdded, this,
            [this](const QList<quint64>& ids) { push(new AddStep(m_parts, ids)); });
    connect(&m_stack, &QUndoStack::indexChanged, this, [this] {
        if (!m_pushing)
            emit stepped(m_parts.shown);
    });
}

ListHistory::~ListHistory()
{
    // The steps refer to the parts; they go first, and quietly: whoever listens may be going too.
    m_stack.blockSignals(true);
    m_stack.clear();
}

QString ListHistory::files(qsizetype count)
{
    return count == 1 ? tr("1 File") : tr("%1 Files").arg(count);
}

void ListHistory::push(QUndoCommand* step)
{
    m_pushing = true;
    m_stack.push(step);
    m_pushing = false;
}

void ListHistory::remove(const QList<int>& rows)
{
    if (!rows.isEmpty())
        push(new RemoveStep(m_parts, tr("Remove %1").arg(files(rows.size())), rows));
}

void ListHistory::clear()
{
    const int count = m_parts.model.rowCount();
    if (count == 0)
        return;
    QList<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    push(new RemoveStep(m_parts, tr("Clear"), rows));
}

int ListHistory::reorder(const QString& text, const std::function<QList<int>()>& reorder)
{
    push(new ReorderStep(m_parts, text, reorder));
    return m_parts.shown;
}
