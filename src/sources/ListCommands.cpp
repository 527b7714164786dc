/*
 * Carries out the list's commands on the rows selected at the time of the call. File commands go
 * to the shell, while removals, moves and sorts run as steps of m_history. Trashing changes the
 * model directly. The move buttons and dragging share moveSelected() and differ in the order
 * function they pass.
 */
#include "ListCommands.h"

#include "ListHistory.h"
#include "Ordering.h"
#include "Prompts.h"
#include "RowSelectionModel.h"
#include "Shell.h"
#include "SourceListModel.h"
#include "Trash.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

ListCommands::ListCommands(SourceListModel& model, RowSelectionModel& selection, Prompts& prompts,
                           Shell& shell, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_selection(selection)
    , m_prompts(prompts)
    , m_shell(shell)
    , m_history(new ListHistory(model, selection, this))
{}

QList<int> ListCommands::selectedRows() const
{
    const QList<bool> flags = m_selection.rowFlags();
    QList<int> rows;
    for (int row = 0; row < flags.size(); ++row) {
        if (flags[row])
            rows.append(row);
    }
    return rows;
}

template<typename Action> void ListCommands::forEachSelectedFile(Action action)
{
    // The row numbers are collected before the first action runs, so an action must not add,
    // remove or reorder rows. A path that is no file beeps, and the loop goes on.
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
    m_history->remove(selectedRows());
}

bool ListCommands::moveFileToTrash(const QString& path)
{
    // exists() follows links, so a link whose target is gone counts as missing here.
    if (!QFileInfo::exists(path))
        return false;
    return Trash::moveToTrash(path);
}

void ListCommands::trashSelected()
{
    // Paths rather than row numbers are kept across the prompt: they name the same files even if
    // rows shift meanwhile.
    QStringList paths;
    for (int row : selectedRows())
        paths.append(m_model.row(row).path);
    if (!paths.isEmpty()) {
        if (m_prompts.confirm(tr("Do you really want to send the selected item(s) to Recycle Bin?"))) {
            QSet<QString> trashed;
            for (const QString& path : paths) {
                // Several rows may name one file, which is moved once. A file that could not be
                // moved stays out of the set, and so keeps its rows.
                if (!trashed.contains(path) && QFileInfo(path).isFile() && moveFileToTrash(path))
                    trashed.insert(path);
            }
            // Every row of a trashed file goes, also the unselected ones, in one pass. This is no step of the
            // history: undoing it would bring back rows whose files are gone from where they name.
            QList<int> gone;
            // With rows a, b, a and only the first selected, gone becomes 0 and 2.
            for (int row = 0; row < m_model.rowCount(); ++row) {
                if (trashed.contains(m_model.row(row).path))
                    gone.append(row);
            }
            m_model.removeRowList(gone);
        }
    }
    // Reached on every path, so the selection is dropped even when the user declines.
    m_selection.clearSelection();
}

void ListCommands::selectAll()
{
    // An empty list would ask for the range 0 to -1.
    if (m_model.rowCount() == 0)
        return;
    m_selection.select(QItemSelection{m_selection.rowRange(0, m_model.rowCount() - 1)},
                       QItemSelectionModel::ClearAndSelect);
}

void ListCommands::clear()
{
    m_history->clear();
}

void ListCommands::moveSelected(const QString& text,
                                const std::function<QList<int>(const QList<bool>&)>& orderFor)
{
    if (!m_selection.hasSelection())
        return;
    const QList<bool> selected = m_selection.rowFlags();
    const QList<int> order = orderFor(selected);
    // An empty order ends the command without a step or a signal; an order that changes nothing
    // still emits rowsMoved below.
    if (order.isEmpty())
        return;
    // In sorted mode every row keeps its sorted place, so the rows stay where they are.
    if (m_model.isSorted() || Ordering::isIdentity(order)) {
        // Shows the current row if it is selected, otherwise the first selected one. With rows 2
        // and 5 selected, current row 5 gives 5, but current row 3 gives 2.
        const QModelIndex current = m_selection.currentIndex();
        const bool currentSelected = current.isValid() && selected.value(current.row());
        emit rowsMoved(currentSelected ? current.row() : int(selected.indexOf(true)));
        return;
    }
    const QString named = text.arg(ListHistory::files(selected.count(true)));
    // The step drops the lambda after its first run, within this call, so capturing locals by
    // reference holds. Later undo and redo work from row ids instead.
    emit rowsMoved(m_history->reorder(named, [&] {
        m_model.permute(order);
        return order;
    }));
}

void ListCommands::moveUp()
{
    moveSelected(tr("Move %1 Up"), &Ordering::up);
}

void ListCommands::moveDown()
{
    moveSelected(tr("Move %1 Down"), &Ordering::down);
}

void ListCommands::moveToTop()
{
    moveSelected(tr("Move %1 to the Top"), &Ordering::top);
}

void ListCommands::moveToBottom()
{
    moveSelected(tr("Move %1 to the Bottom"), &Ordering::bottom);
}

void ListCommands::moveSelectedBefore(int targetRow)
{
    moveSelected(tr("Drag %1"), [targetRow](const QList<bool>& selected) {
        // Dropped onto one of the dragged rows: nothing moves.
        if (targetRow >= 0 && selected.value(targetRow))
            return QList<int>();
        // A negative target passes the check above and sends the rows to the end.
        return Ordering::dropBefore(selected, targetRow);
    });
}

void ListCommands::sortBy(int column)
{
    if (column < 0 || column >= m_model.columnCount())
        return;
    const QString name = m_model.headerData(column, Qt::Horizontal).toString();
    // sortBy() answers the order it made, as the history requires. Unlike a move, a sort does not
    // emit rowsMoved.
    m_history->reorder(tr("Sort by %1").arg(name), [&] { return m_model.sortBy(column); });
}

void ListCommands::keepThisOrder()
{
    if (!m_model.isSorted())
        return;
    // No row moves, so there is no order to report. The step still records the earlier sort state,
    // and undoing it brings sorted mode back.
    m_history->reorder(tr("Keep This Order"), [this] {
        m_model.keepOrder();
        return QList<int>();
    });
}
