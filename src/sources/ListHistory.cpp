#include "ListHistory.h"

#include "RowSelectionModel.h"
#include "SourceListModel.h"

#include <utility>

namespace {

// Rows that come into the list or go out of it: an addition (recorded once the rows are there), a removal
// ("Remove from List", the Delete key, "Clear").
class RowsStep final : public QUndoCommand
{
public:
    enum class Kind
    {
        Added,
        Removal
    };

    RowsStep(ListHistory::Parts& parts, const QString& text, QList<quint64> ids, Kind kind)
        : QUndoCommand(text)
        , m_parts(parts)
        , m_ids(std::move(ids))
        , m_kind(kind)
        , m_firstRunDone(kind == Kind::Added)
    {}

    void redo() override
    {
        if (std::exchange(m_firstRunDone, false))
            return;
        m_kind == Kind::Added ? bringBack() : takeAway();
    }

    void undo() override { m_kind == Kind::Added ? takeAway() : bringBack(); }

private:
    void takeAway()
    {
        // The selection goes with its rows; clearing it first spares the model from carrying it through.
        m_parts.selection.clearSelection();
        m_taken = m_parts.model.takeRows(m_parts.model.rowsWithIds(m_ids));
        m_parts.shown = -1;
    }

    void bringBack()
    {
        m_parts.model.putBack(std::move(m_taken));
        const QList<int> rows = m_parts.model.rowsWithIds(m_ids);
        m_parts.selection.selectRowsAlone(rows);
        m_parts.shown = rows.value(0, -1);
    }

    ListHistory::Parts& m_parts;
    QList<quint64> m_ids;
    Kind m_kind;
    bool m_firstRunDone;
    TakenRows m_taken;
};

QList<quint64> idsOf(const SourceListModel& model, const QList<int>& rows)
{
    QList<quint64> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.append(model.row(row).id);
    return ids;
}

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
    connect(&model, &SourceListModel::rowsAdded, this, [this](const QList<quint64>& ids) {
        push(new RowsStep(m_parts, tr("Add %1").arg(files(ids.size())), ids, RowsStep::Kind::Added));
    });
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
        push(new RowsStep(m_parts, tr("Remove %1").arg(files(rows.size())), idsOf(m_parts.model, rows),
                          RowsStep::Kind::Removal));
}

void ListHistory::clear()
{
    if (m_parts.model.rowCount() > 0)
        push(new RowsStep(m_parts, tr("Clear"), m_parts.model.ids(), RowsStep::Kind::Removal));
}

int ListHistory::reorder(const QString& text, const std::function<QList<int>()>& reorder)
{
    push(new ReorderStep(m_parts, text, reorder));
    return m_parts.shown;
}
