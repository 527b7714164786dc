#pragma once

#include "MediaProbe.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Why a row's file cannot be joined, as far as reading it has told.
struct RowProblem
{
    enum class Kind
    {
        None,
        Unreadable,  // it cannot be opened, or FFmpeg cannot make out its streams
        NoAudio,     // it holds no audio stream
        Undecodable, // its audio does not decode
    };

    Kind kind = Kind::None;
    QString reason; // FFmpeg's words, for Unreadable and Undecodable

    bool isProblem() const { return kind != Kind::None; }
};

// One source file of the join: its path exactly as handed in, its size text worked out when it was added, and
// what reading the file told (its duration and audio format) once that has arrived.
struct SourceRow
{
    enum class Probe
    {
        Pending,
        Done
    };

    SourceRow() = default;
    SourceRow(QString rowPath, QString rowSizeText)
        : path(std::move(rowPath))
        , sizeText(std::move(rowSizeText))
    {}

    QString path;
    QString sizeText;
    quint64 id = 0; // given by the model; follows the row through every reordering
    Probe probe = Probe::Pending;
    AudioFacts facts;
    QString formatText;  // the Format column, made once the file has been read
    QString chapterName; // the name the user gave the row's chapter; empty while the default stands
    QString chapterText; // the Chapter column: the user's name, else the default made from the path and facts
    // The integrated loudness in LUFS once measured (-infinity when too quiet or too short to measure).
    std::optional<double> loudness;

    // What stands in the way of joining the file; nothing while it has not been read.
    RowProblem problem() const;
    // The duration in seconds, or -1 while unknown (not read yet, unusable, or not said by the file).
    double duration() const
    {
        return probe == Probe::Done && !problem().isProblem() ? facts.durationSeconds : -1.0;
    }
};

// What the list holds, for the status bar.
struct SourceListSummary
{
    int files = 0;
    double knownSeconds = 0; // the sum of the durations known
    int pending = 0;         // rows not read yet
    int unreadable = 0;      // rows whose file could not be read or decoded
};

// How the list is ordered: by hand, or kept sorted by a column.
struct SortState
{
    bool sorted = false;
    int column = 0;
    bool descending = false;

    bool operator==(const SortState&) const = default;
};

// Rows taken out of the list with the places they had, to be put back as they were.
struct TakenRows
{
    QList<int> places; // rising
    // For each row, the id of the first row after it that stayed (0 at the end): it goes back before that
    // row, wherever it is by then.
    QList<quint64> followers;
    std::vector<std::unique_ptr<SourceRow>> rows;
};

// The ordered list of files to join; row order is join order. Batch operations (appends, moves, removals)
// are one model update each, so that lists of 100,000 rows stay fast.
//
// Sorted mode starts with a header click and stays on until the user keeps the order as it stands
// (keepOrder()): the list is then kept in the order of the sort column and direction, and new rows land at
// their sorted places.
class SourceListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListModel)

public:
    enum Column
    {
        FileColumn = 0,
        SizeColumn = 1,
        DurationColumn = 2,
        FormatColumn = 3,
        ChapterColumn = 4, // the name of the row's chapter in the output, editable
        LoudnessColumn = 5,
        ColumnCount
    };

    // The name a row's chapter has until the user names it, from its path and what reading it told.
    using ChapterNaming = std::function<QString(const QString& path, const AudioFacts& facts)>;

    explicit SourceListModel(QIcon rowIcon = {}, QObject* parent = nullptr);
    // How rows' chapters are named by default; without it the Chapter column shows only the user's names.
    void setChapterNaming(ChapterNaming naming);
    // The icon of a row whose file cannot be joined, in place of the row icon.
    void setProblemIcon(QIcon icon) { m_problemIcon = std::move(icon); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit of the Chapter column: the user's name for the row's chapter (blank: back to the default).
    // chapterRenamed() follows.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    const SourceRow& row(int at) const { return *m_rows[std::size_t(at)]; }
    QStringList paths() const;
    // The rows' chapter names as the Chapter column shows them, in list order.
    QStringList chapterNames() const;
    // Gives the row holding `id` the user's chapter name `name` (empty: the default); no chapterRenamed().
    void setChapterName(quint64 id, const QString& name);
    // What stands in the way of joining the file of row `at`, as far as it has been read (see pending in
    // summary()): the facts of every row are row(at).facts.
    RowProblem problemAt(int at) const { return row(at).problem(); }
    // The rows' ids, in list order.
    QList<quint64> ids() const;
    // The rows that hold these ids, rising; ids no row holds are passed over.
    QList<int> rowsWithIds(const QList<quint64>& ids) const;

    // A row for the file at `path`: its path as handed in and its size text, taken from the directory entry.
    static SourceRow makeRow(const QString& path);

    // Adds rows at the end, or at their sorted places in sorted mode, in one model update; rowsAdded()
    // follows.
    void appendRows(QList<SourceRow> rows);
    void appendPaths(const QStringList& paths);
    void clear();
    // Takes the given rows (in any order) out of the list in one update, with the places they had.
    TakenRows takeRows(QList<int> rows);
    // Puts taken rows back at their places (at their sorted places in sorted mode), as they were: their ids
    // and what reading their files told. Rows taken before their files were read are read now.
    void putBack(TakenRows taken);
    // Puts the rows in the order of `ids`; rows whose ids are not there follow in their order. Answers the
    // order given to the rows (order[newRow] = oldRow).
    QList<int> arrange(const QList<quint64>& ids);

    // Puts the rows into a new order: order[newRow] = oldRow. Selections and the current row follow their
    // rows.
    void permute(const QList<int>& order);
    // What reading the files told, by row id; rows that are gone are skipped. In sorted mode by duration the
    // rows whose duration became known move to their sorted places.
    void applyProbeResults(const QHash<quint64, AudioFacts>& results);
    SourceListSummary summary() const;
    // Measured loudness (LUFS, -infinity for none), by path: every row of that path takes it. In sorted mode
    // by loudness the rows whose loudness changed move to their sorted places.
    void applyLoudness(const QHash<QString, double>& byPath);

    // Removes the given rows (in any order) in one update.
    void removeRowList(QList<int> rows);

    bool isSorted() const { return m_sort.sorted; }
    int sortColumn() const { return m_sort.column; }
    bool isDescending() const { return m_sort.descending; }
    const SortState& sortState() const { return m_sort; }
    // Sets how the list is ordered without moving a row: for putting back an order as it was.
    void setSortState(const SortState& state);
    // A header click: the same column flips the direction, another column sorts ascending; sorted mode is on
    // from then on. Answers the order given to the rows (order[newRow] = oldRow).
    QList<int> sortBy(int column);
    // Leaves sorted mode with the rows where they stand; the column and direction stay for the next click.
    void keepOrder();
    // The compare rule of sorted mode: negative when `a` comes first.
    int compareRows(const SourceRow& a, const SourceRow& b) const;

    // The MIME type of rows dragged within the list.
    static QString rowDragMimeType();

signals:
    // New rows whose files are to be read: their ids and paths.
    void rowsToProbe(const QList<QPair<quint64, QString>>& rows);
    // Rows were added by appendRows(): their ids, in the order they were handed in.
    void rowsAdded(const QList<quint64>& ids);
    void sortStateChanged();
    // The user renamed the chapter of the row holding `id`: the user's names before and after (empty: the
    // default).
    void chapterRenamed(quint64 id, const QString& before, const QString& after);

private:
    int count() const { return int(m_rows.size()); }
    QModelIndex indexAt(int row, int column) const;
    bool comesBefore(const SourceRow& a, const SourceRow& b) const { return compareRows(a, b) < 0; }
    const QString& sortText(const SourceRow& row) const;
    void giveIds(QList<SourceRow>& rows);
    void nameChapter(SourceRow& row) const;
    // Gives row `at` the user's chapter name, and in sorted mode by chapter moves it to its place.
    void renameChapter(int at, const QString& name);
    // The order that puts rows appended after the first `kept` ones back where they were taken from.
    QList<int> placesOfReturning(const TakenRows& taken, int kept) const;
    // Whether a row's place in sorted mode depends on what reading its file told.
    bool sortsByWhatIsRead() const;
    // The sorting order (order[newRow] = oldRow). The first `sortedCount` rows are taken to be in order
    // already; the others are sorted among themselves and merged in after their equals. With an arrangement,
    // position i stands for row (*arrangement)[i], and the answer is in positions.
    QList<int> sortedOrder(int sortedCount = 0, const QList<int>* arrangement = nullptr) const;
    // After the rows `changed` (ascending) got new values in `column`: tells the views, and in sorted mode by
    // that column puts them back where they now belong.
    void valuesChanged(const QList<int>& changed, int column);
    bool sortsByNumber() const { return m_sort.column == DurationColumn || m_sort.column == LoudnessColumn; }

    // Held by pointer: reordering 100,000 rows then moves pointers rather than whole rows.
    std::vector<std::unique_ptr<SourceRow>> m_rows;
    QIcon m_rowIcon;
    QIcon m_problemIcon;
    quint64 m_nextId = 1;
    SortState m_sort;
    ChapterNaming m_chapterNaming;
};
