#include "RowSelectionModel.h"

#include <algorithm>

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
