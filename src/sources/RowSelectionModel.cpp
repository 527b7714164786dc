#include "RowSelectionModel.h"

#include <algorithm>
#include <numeric>

RowSelectionModel::RowSelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{}

void RowSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // Rows are already the unit here: expanding to whole rows would only add the cells this selection leaves
    // out.
    command &= ~QItemSelectionModel::SelectionFlags(QItemSelectionModel::Rows | QItemSelectionModel::Columns);
    const bool firstCellsOnly =
        std::all_of(selection.cbegin(), selection.cend(),
                    [](const QItemSelectionRange& r) { return r.left() == 0 && r.right() == 0; });
    if (firstCellsOnly) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    QItemSelection rows;
    rows.reserve(selection.size());
    for (const QItemSelectionRange& range : selection) {
        if (range.isValid())
            rows.append(QItemSelectionRange(model()->index(range.top(), 0, range.parent()),
                                            model()->index(range.bottom(), 0, range.parent())));
    }
    QItemSelectionModel::select(rows, command);
}

bool RowSelectionModel::isRowSelectedAt(int row) const
{
    return model() && isSelected(model()->index(row, 0));
}

QItemSelectionRange RowSelectionModel::rowRange(int first, int last) const
{
    return QItemSelectionRange(model()->index(first, 0), model()->index(last, 0));
}

QList<bool> RowSelectionModel::rowFlags() const
{
    QList<bool> flags(model() ? model()->rowCount() : 0, false);
    const QItemSelection held = selection();
    for (const QItemSelectionRange& range : held) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            flags[row] = true;
    }
    return flags;
}

void RowSelectionModel::selectRowsAlone(const QList<int>& rows)
{
    QItemSelection ranges;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        qsizetype last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        ranges.append(rowRange(rows[i], rows[last]));
        i = last;
    }
    select(ranges, QItemSelectionModel::ClearAndSelect);
}

int RowSelectionModel::keepThrough(const std::function<QList<int>()>& reorder)
{
    // A selection of scattered rows is many ranges, each held by persistent indexes that a reordering would
    // have to carry one by one; taking it off and putting it back in merged ranges is far cheaper.
    // Taken off quietly: the reordering repaints the list anyway.
    const QList<bool> selected = rowFlags();
    const QPersistentModelIndex current = currentIndex();
    reset();
    QList<int> order = reorder();
    if (order.size() != selected.size()) {
        order.resize(selected.size());
        std::iota(order.begin(), order.end(), 0);
    }
    int shown = -1;
    QItemSelection after;
    for (int row = 0; row < order.size(); ++row) {
        if (!selected[order[row]])
            continue;
        int last = row;
        while (last + 1 < order.size() && selected[order[last + 1]])
            ++last;
        after.append(rowRange(row, last));
        const bool holdsCurrent = current.isValid() && current.row() >= row && current.row() <= last;
        if (holdsCurrent)
            shown = current.row();
        else if (shown < 0)
            shown = row;
        row = last;
    }
    select(after, QItemSelectionModel::Select);
    if (current.isValid())
        setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    return shown;
}
