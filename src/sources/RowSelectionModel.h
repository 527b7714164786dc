#pragma once

#include <QItemSelectionModel>
#include <functional>

// The selection of a flat list whose rows are its items: every selected row is held by its first cell alone,
// whatever cells or flags it was selected with.
//
// A range that spans a row's cells is held by two persistent model indexes and one within the first column by
// one, and every reordering, removal or change of the selection pays for each of them. With tens of thousands
// of scattered rows selected that halves the work. The price is that QItemSelectionModel's own questions
// about a cell outside the first column, or about a whole row (isRowSelected(), selectedRows()), answer "not
// selected": ask isRowSelectedAt() instead, and views go by the first cell of a row.
class RowSelectionModel final : public QItemSelectionModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowSelectionModel)

public:
    explicit RowSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    bool isRowSelectedAt(int row) const;
    // The rows from `first` to `last`, as this selection holds them.
    QItemSelectionRange rowRange(int first, int last) const;
    // Whether each row is selected.
    QList<bool> rowFlags() const;
    // Selects the given rows (rising) alone, in as few ranges as they allow.
    void selectRowsAlone(const QList<int>& rows);
    // Runs `reorder`, which reorders the rows and answers the order it gave them (order[newRow] = oldRow),
    // and keeps the selected rows and the current one selected and current. Answers the row to show: the
    // current row when it is selected, else the first selected row, else -1.
    int keepThrough(const std::function<QList<int>()>& reorder);
};
