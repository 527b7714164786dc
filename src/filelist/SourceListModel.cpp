/*
 * Holds the rows of the source list and serves them to views as a flat, read-only table. Paths
 * come in through appendPaths(), which turns each into a row with makeRow() and passes them on to
 * appendRows(), where views are told of the insertion. The size text is stored then, so data()
 * answers from memory and never goes back to the disk.
 */
#include "SourceListModel.h"

#include "FileSystem.h"
#include "MediaFiles.h"

SourceListModel::SourceListModel(QIcon rowIcon, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rowIcon(std::move(rowIcon))
{
}

int SourceListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a row, and reporting children for it would make a tree
    // view nest the list inside itself.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SourceRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == FileColumn ? row.path : row.sizeText;
    case Qt::ToolTipRole:
        return index.column() == FileColumn ? QVariant(row.path) : QVariant();
    case Qt::DecorationRole:
        return index.column() == FileColumn ? QVariant(m_rowIcon) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn:
        return tr("File");
    case SizeColumn:
        return tr("Size (bytes)");
    default:
        return {};
    }
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QStringList SourceListModel::paths() const
{
    QStringList result;
    result.reserve(m_rows.size());
    for (const SourceRow& row : m_rows)
        result.append(row.path);
    return result;
}

SourceRow SourceListModel::makeRow(const QString& path)
{
    return {path, MediaFiles::FormatSize(FileSystem::FileSizeOf(path))};
}

void SourceListModel::appendPaths(const QStringList& paths)
{
    QList<SourceRow> rows;
    rows.reserve(paths.size());
    // The sizes are all looked up before the insertion begins, so no view waits inside a half-done
    // model change.
    for (const QString& path : paths)
        rows.append(makeRow(path));
    appendRows(rows);
}

void SourceListModel::appendRows(const QList<SourceRow>& rows)
{
    // With no rows the last index below would come before the first, which beginInsertRows() does
    // not allow.
    if (rows.isEmpty())
        return;
    // The last index is inclusive: 3 rows added to 5 are announced as 5 to 7.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

void SourceListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
