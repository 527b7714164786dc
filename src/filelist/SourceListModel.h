#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>

// One source file of the join: its path exactly as handed in, and its size text worked out when it was added.
struct SourceRow
{
    QString path;
    QString sizeText;
};

// The ordered list of files to join; row order is join order.
class SourceListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListModel)

public:
    enum Column { FileColumn = 0, SizeColumn = 1, ColumnCount };

    explicit SourceListModel(QIcon rowIcon = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<SourceRow>& rows() const { return m_rows; }
    QStringList paths() const;

    // A row for the file at `path`: its path as handed in and its size text, taken from the directory entry.
    static SourceRow makeRow(const QString& path);

    // Appends rows in one model update.
    void appendRows(const QList<SourceRow>& rows);
    void appendPaths(const QStringList& paths);
    void clear();

private:
    QList<SourceRow> m_rows;
    QIcon m_rowIcon;
};
