#include "ListCommands.h"

#include "Ordering.h"
#include "Prompts.h"
#include "RowSelectionModel.h"
#include "Shell.h"
#include "SourceListModel.h"
#include "Trash.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <numeric>

ListCommands::ListCommands(SourceListModel& model, RowSelectionModel& selection, Prompts& prompts,
                           Shell& shell, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_selection(selection)
    , m_prompts(prompts)
    , m_shell(shell)
{}

QList<bool> ListCommands::selectionFlags() const
{
    QList<bool> flags(m_model.rowCount(), false);
    const QItemSelection selection = m_selection.selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            flags[row] = true;
    }
    return flags;
}

QList<int> ListCommands::selectedRows() const
{
    const QList<bool> flags = selectionFlags();
    QList<int> rows;
    for (int row = 0; row < flags.size(); ++row) {
        if (flags[row])
            rows.append(row);
    }
    return rows;
}

template<typename Action> void ListCommands::forEachSelectedFile(Action action)
{
    for (int row : selectedRows()) {
        const QString& path = m_model.row(row).path;
        if (QFileInfo(path).isFile())
            action(path);
        else
            m_shell.beep();
    }
}

void ListCommands::openSelected()
{
    forEachSelectedFile([this](const QString& path) { m_shell.openUrl(QUrl::fromLocalFile(path)); });
}

void ListCommands::showSelectedInFolder()
{
    forEachSelectedFile([this](const QString& path) { m_shell.showInFileManager(path); });
}

void ListCommands::showSelectedProperties()
{
    forEachSelectedFile([this](const QString& path) { showFileProperties(path); });
}

void ListCommands::showFileProperties(const QString& path)
{
    m_shell.showFileProperties(path);
}

void ListCommands::removeSelected()
{
    const QList<int> rows = selectedRows();
    // The selection goes with its rows; clearing it first spares the model from carrying it through.
    m_selection.clearSelection();
    m_model.removeRowList(rows);
}

bool ListCommands::moveFileToTrash(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    return Trash::moveToTrash(path);
}

QString ListCommands::trashQuestion(const QStringList& paths)
{
    QStringList files = paths;
    files.removeDuplicates();
    if (files.size() == 1)
        return tr("Move \u201c%1\u201d to the trash?").arg(QFileInfo(files.constFirst()).fileName());
    return tr("Move %1 files to the trash?").arg(files.size());
}

void ListCommands::trashSelected()
{
    QStringList paths;
    for (int row : selectedRows())
        paths.append(m_model.row(row).path);
    if (!paths.isEmpty()) {
        if (m_prompts.confirm(trashQuestion(paths))) {
            QSet<QString> trashed;
            for (const QString& path : paths) {
                if (!trashed.contains(path) && QFileInfo(path).isFile() && moveFileToTrash(path))
                    trashed.insert(path);
            }
            // Every row of a trashed file goes, also the unselected ones, in one pass.
            QList<int> gone;
            for (int row = 0; row < m_model.rowCount(); ++row) {
                if (trashed.contains(m_model.row(row).path))
                    gone.append(row);
            }
            m_model.removeRowList(gone);
        }
    }
    m_selection.clearSelection();
}

void ListCommands::selectAll()
{
    if (m_model.rowCount() == 0)
        return;
    m_selection.select(QItemSelection{m_selection.rowRange(0, m_model.rowCount() - 1)},
                       QItemSelectionModel::ClearAndSelect);
}

void ListCommands::clear()
{
    m_model.clear();
}

int ListCommands::reorderKeepingSelection(const QList<bool>& selected,
                                          const std::function<QList<int>()>& reorder)
{
    // A selection of scattered rows is many ranges, each held by persistent indexes that a reordering would
    // have to carry one by one; taking it off and putting it back in merged ranges is far cheaper.
    // Taken off quietly: the reordering repaints the list anyway.
    const QPersistentModelIndex current = m_selection.currentIndex();
    m_selection.reset();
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
        after.append(m_selection.rowRange(row, last));
        const bool holdsCurrent = current.isValid() && current.row() >= row && current.row() <= last;
        if (holdsCurrent)
            shown = current.row();
        else if (shown < 0)
            shown = row;
        row = last;
    }
    m_selection.select(after, QItemSelectionModel::Select);
    if (current.isValid())
        m_selection.setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    return shown;
}

void ListCommands::moveSelected(const std::function<QList<int>(const QList<bool>&)>& orderFor)
{
    if (!m_selection.hasSelection())
        return;
    const QList<bool> selected = selectionFlags();
    const QList<int> order = orderFor(selected);
    if (order.isEmpty())
        return;
    // In sorted mode every row keeps its sorted place, so the rows stay where they are.
    if (m_model.isSorted() || Ordering::isIdentity(order)) {
        const QModelIndex current = m_selection.currentIndex();
        const bool currentSelected = current.isValid() && selected.value(current.row());
        emit rowsMoved(currentSelected ? current.row() : int(selected.indexOf(true)));
        return;
    }
    emit rowsMoved(reorderKeepingSelection(selected, [&] {
        m_model.permute(order);
        return order;
    }));
}

void ListCommands::moveUp()
{
    moveSelected(&Ordering::up);
}

void ListCommands::moveDown()
{
    moveSelected(&Ordering::down);
}

void ListCommands::moveToTop()
{
    moveSelected(&Ordering::top);
}

void ListCommands::moveToBottom()
{
    moveSelected(&Ordering::bottom);
}

void ListCommands::moveSelectedBefore(int targetRow)
{
    moveSelected([targetRow](const QList<bool>& selected) {
        // Dropped onto one of the dragged rows: nothing moves.
        if (targetRow >= 0 && selected.value(targetRow))
            return QList<int>();
        return Ordering::dropBefore(selected, targetRow);
    });
}

void ListCommands::sortBy(int column)
{
    reorderKeepingSelection(selectionFlags(), [&] { return m_model.sortBy(column); });
}
