/*
 * Holds the source list as a flat table, one heap object per row, so reordering moves pointers and
 * not contents. Rows enter through appendRows() or putBack(), which ask for probing by signal; the
 * facts come back through applyProbeResults(), matched by id because rows may have moved or gone
 * by then. New orders are lists of old row numbers (order[newRow] = oldRow), and permute() carries
 * them out along with the persistent indexes. While m_sort.sorted is set the rows are taken to be
 * in that order, so additions and newly read values are merged in without sorting the whole list
 * again.
 */
#include "SourceListModel.h"

#include "DurationText.h"
#include "FileSystem.h"
#include "FormatText.h"
#include "MediaFiles.h"
#include "Ordering.h"

#include <QMimeData>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>

namespace {

// The Loudness column: "−18.3 LUFS" once measured, "None" for a file too quiet or too short to measure.
QString loudnessText(const SourceRow& row)
{
    if (!row.loudness)
        return {};
    if (!std::isfinite(*row.loudness))
        return SourceListModel::tr("None");
    // The number is formatted without its sign because QString::number() would write an ASCII
    // hyphen: -18.3 becomes "18.3" and then gets the minus sign U+2212 in front.
    const QString number = QString::number(std::abs(*row.loudness), 'f', 1);
    return (*row.loudness < 0 ? QStringLiteral("\u2212") : QString()) + number + QStringLiteral(" LUFS");
}

} // namespace

// The first reason that applies is the one reported, so an unreadable file is not also called one
// without audio. A row still waiting for its probe has no problem yet, since its facts have not
// been filled in.
RowProblem SourceRow::problem() const
{
    if (probe == Probe::Pending)
        return {};
    if (!facts.readable)
        return {RowProblem::Kind::Unreadable, facts.error};
    if (!facts.hasAudio)
        return {RowProblem::Kind::NoAudio, {}};
    if (!facts.decodeError.isEmpty())
        return {RowProblem::Kind::Undecodable, facts.decodeError};
    return {};
}

SourceListModel::SourceListModel(QIcon rowIcon, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rowIcon(std::move(rowIcon))
{}

QModelIndex SourceListModel::indexAt(int row, int column) const
{
    // Qt hashes a model index as (row << 4) + column + internal id. With a plain table those hashes cluster,
    // and a selection of many scattered rows (tens of thousands of persistent indexes) then costs time that
    // grows with its square. A well-mixed id per cell spreads them.
    quint64 id = ((quint64(quint32(row)) << 8) | quint32(column)) + 1;
    // Both steps can be undone on 64 bits (a right shift xored in, an odd multiplier), so
    // different cells keep different 64-bit ids. The id depends on row and column alone: row 2,
    // column 3 starts from 2 * 256 + 3 + 1 = 516 whenever it is asked for. Index equality compares
    // the id too, so an index for the same cell made in another way would not match; permute()
    // calls this function for that reason.
    id = (id ^ (id >> 30)) * 0xBF58476D1CE4E5B9ULL;
    id = (id ^ (id >> 27)) * 0x94D049BB133111EBULL;
    id ^= id >> 31;
    return createIndex(row, column, quintptr(id));
}

QModelIndex SourceListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Cells have no children, and a row or column outside the table gets an invalid index. Slots
    // that pass an index on to dataChanged() depend on the row being in range.
    if (parent.isValid() || row < 0 || column < 0 || row >= count() || column >= ColumnCount)
        return {};
    return indexAt(row, column);
}

int SourceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int SourceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a removal can point past the end, so the row is checked again
    // before m_rows is read.
    if (!index.isValid() || index.row() >= count())
        return {};
    const SourceRow& row = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FileColumn:
            return row.path;
        case SizeColumn:
            return row.sizeText;
        case LoudnessColumn:
            return loudnessText(row);
        case DurationColumn:
            return DurationText::ofRow(row);
        case ChapterColumn:
            return row.chapterText;
        default:
            return row.formatText;
        }
    case Qt::EditRole:
        return index.column() == ChapterColumn ? QVariant(row.chapterText) : QVariant();
    case Qt::ToolTipRole: {
        // A file that cannot be joined says why wherever the pointer rests on its row.
        const QString problem = FormatText::ofProblem(row.problem());
        if (index.column() == FileColumn)
            return problem.isEmpty() ? row.path : row.path + QLatin1Char('\n') + problem;
        if (!problem.isEmpty())
            return problem;
        // Explains the "None" that loudnessText() shows. A file not yet measured has an empty cell
        // and gets no tooltip here.
        if (index.column() == LoudnessColumn && row.loudness && !std::isfinite(*row.loudness))
            return tr("Too quiet or too short to measure");
        return index.column() == FormatColumn && !row.formatText.isEmpty() ? QVariant(row.formatText)
                                                                           : QVariant();
    }
    case Qt::DecorationRole:
        if (index.column() != FileColumn)
            return {};
        // A row with a problem falls back to the ordinary icon when no problem icon has been set.
        return row.problem().isProblem() && !m_problemIcon.isNull() ? m_problemIcon : m_rowIcon;
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn || index.column() == DurationColumn ||
                       index.column() == LoudnessColumn
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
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
    case DurationColumn:
        return tr("Duration");
    case FormatColumn:
        return tr("Format");
    case ChapterColumn:
        return tr("Chapter");
    case LoudnessColumn:
        return tr("Loudness");
    default:
        return {};
    }
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags =
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return index.column() == ChapterColumn ? flags | Qt::ItemIsEditable : flags;
}

void SourceListModel::setChapterNaming(ChapterNaming naming)
{
    // The new naming goes in first because nameChapter() reads it for each row. Names the user
    // typed survive, as they take precedence there.
    m_chapterNaming = std::move(naming);
    for (const auto& row : m_rows)
        nameChapter(*row);
    if (!m_rows.empty())
        emit dataChanged(index(0, ChapterColumn), index(count() - 1, ChapterColumn));
}

// Works out chapterText, the text shown and sorted by, from the user's name or else from the
// naming function; with neither it is empty. It has to run again whenever chapterName, the facts
// or the naming change, and it tells no view: the callers emit dataChanged().
void SourceListModel::nameChapter(SourceRow& row) const
{
    if (!row.chapterName.isEmpty())
        row.chapterText = row.chapterName;
    else
        row.chapterText = m_chapterNaming ? m_chapterNaming(row.path, row.facts) : QString();
}

bool SourceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ChapterColumn || role != Qt::EditRole || index.row() >= count())
        return false;
    // An emptied or blank entry trims to an empty name, which brings the default name back. Typing
    // " Intro " stores "Intro".
    const SourceRow& row = *m_rows[index.row()];
    QString name = value.toString().trimmed();
    // The default typed again is no name of the user's: it follows the file's tags as before.
    if (row.chapterName.isEmpty() && name == row.chapterText)
        name.clear();
    // Nothing changed, so neither dataChanged() nor chapterRenamed() goes out.
    if (name == row.chapterName)
        return false;
    const quint64 id = row.id;
    // Copied now because renameChapter() overwrites chapterName, and the signal has to carry the
    // old name as well as the new one. It carries the id and not the row number, since the rename
    // may re-sort the list.
    const QString before = row.chapterName;
    renameChapter(index.row(), name);
    emit chapterRenamed(id, before, name);
    return true;
}

// Unlike setData(), this does not emit chapterRenamed(), so a listener to that signal can call it
// without being called back. An id no longer in the list is ignored.
void SourceListModel::setChapterName(quint64 id, const QString& name)
{
    const QList<int> rows = rowsWithIds({id});
    if (!rows.isEmpty())
        renameChapter(rows.first(), name);
}

void SourceListModel::renameChapter(int at, const QString& name)
{
    SourceRow& row = *m_rows[std::size_t(at)];
    row.chapterName = name;
    nameChapter(row);
    // Sent before the re-sort, while `at` is still the row that changed.
    emit dataChanged(index(at, ChapterColumn), index(at, ChapterColumn));
    if (m_sort.sorted && m_sort.column == ChapterColumn)
        permute(sortedOrder());
}

QStringList SourceListModel::chapterNames() const
{
    QStringList result;
    result.reserve(count());
    for (const auto& row : m_rows)
        result.append(row->chapterText);
    return result;
}

QString SourceListModel::rowDragMimeType()
{
    return QStringLiteral("application/x-chainwave-source-rows");
}

QStringList SourceListModel::mimeTypes() const
{
    return {rowDragMimeType()};
}

QMimeData* SourceListModel::mimeData(const QModelIndexList&) const
{
    // The rows that move are the selected ones; the drag only has to say that it comes from the list.
    auto* data = new QMimeData;
    // The data is empty and the format's presence is the whole message, so a receiver has to test
    // for the format and not for its contents.
    data->setData(rowDragMimeType(), QByteArray());
    return data;
}

QList<quint64> SourceListModel::ids() const
{
    QList<quint64> result;
    result.reserve(count());
    for (const auto& row : m_rows)
        result.append(row->id);
    return result;
}

// The answer is in rising row order, whatever the order of the ids; unknown ids are left out.
// Putting the ids in a set drops duplicates, which lets the loop stop as soon as as many rows as
// distinct ids are found.
QList<int> SourceListModel::rowsWithIds(const QList<quint64>& ids) const
{
    const QSet<quint64> wanted(ids.cbegin(), ids.cend());
    QList<int> rows;
    for (int r = 0; r < count() && rows.size() < wanted.size(); ++r) {
        if (wanted.contains(m_rows[r]->id))
            rows.append(r);
    }
    return rows;
}

QStringList SourceListModel::paths() const
{
    QStringList result;
    result.reserve(count());
    for (const auto& row : m_rows)
        result.append(row->path);
    return result;
}

SourceRow SourceListModel::makeRow(const QString& path)
{
    SourceRow row;
    row.path = path;
    row.sizeText = MediaFiles::formatSize(FileSystem::fileSizeOf(path));
    return row;
}

// Numbers the rows from a counter that rises with each one and asks for their probing.
// appendRows() calls this before the rows are in m_rows, so results must arrive after that call
// has finished: applyProbeResults() skips ids it cannot find.
void SourceListModel::giveIds(QList<SourceRow>& rows)
{
    QList<QPair<quint64, QString>> toProbe;
    toProbe.reserve(rows.size());
    for (SourceRow& row : rows) {
        row.id = m_nextId++;
        row.probe = SourceRow::Probe::Pending;
        // The facts are not read yet; applyProbeResults() names the chapter again once they are.
        nameChapter(row);
        toProbe.append({row.id, row.path});
    }
    emit rowsToProbe(toProbe);
}

void SourceListModel::appendPaths(const QStringList& paths)
{
    QList<SourceRow> rows;
    rows.reserve(paths.size());
    for (const QString& path : paths)
        rows.append(makeRow(path));
    appendRows(rows);
}

void SourceListModel::appendRows(QList<SourceRow> rows)
{
    if (rows.isEmpty())
        return;
    giveIds(rows);
    QList<quint64> added;
    // The ids are collected before the rows are moved from below. rowsAdded() reports ids because
    // sorting may spread the new rows over the list.
    added.reserve(rows.size());
    for (const SourceRow& row : rows)
        added.append(row.id);
    // The binary search needs the list to be in the order of m_sort, which the sorted flag stands
    // for. It saves a layout change for a single file.
    if (m_sort.sorted && rows.size() == 1) {
        // One row: straight to its place, after the rows that compare equal.
        const auto at = std::upper_bound(
            m_rows.cbegin(), m_rows.cend(), rows.first(),
            [this](const SourceRow& a, const std::unique_ptr<SourceRow>& b) { return comesBefore(a, *b); });
        // The row number is taken first, since beginInsertRows() needs it and the insertion
        // invalidates the iterators.
        const int row = int(at - m_rows.cbegin());
        beginInsertRows({}, row, row);
        m_rows.insert(at, std::make_unique<SourceRow>(std::move(rows.first())));
        endInsertRows();
        emit rowsAdded(added);
        return;
    }
    const int first = count();
    beginInsertRows({}, first, int(first + rows.size() - 1));
    for (SourceRow& row : rows)
        m_rows.push_back(std::make_unique<SourceRow>(std::move(row)));
    endInsertRows();
    // Rows before `first` were already in order, so just the new tail is sorted and then merged
    // in. With 1000 rows and 3 added, `first` is 1000.
    if (m_sort.sorted)
        permute(sortedOrder(first));
    emit rowsAdded(added);
}

void SourceListModel::clear()
{
    if (m_rows.empty())
        return;
    // The id counter and the sort state are left alone. Probe results still on their way therefore
    // match no row added afterwards.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Puts the row order[newRow] at newRow and carries selections and other persistent indexes along.
// The order must name each row once. One of the wrong size is ignored, and one that changes
// nothing emits no signal.
void SourceListModel::permute(const QList<int>& order)
{
    if (order.size() != count() || Ordering::isIdentity(order))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of the order, needed to move indexes from their old row to the new one: {2, 0,
    // 1} gives {1, 2, 0}.
    QList<int> newRowOf(order.size());
    for (int newRow = 0; newRow < order.size(); ++newRow)
        newRowOf[order[newRow]] = newRow;
    // In place, one cycle of the permutation at a time; only the rows' pointers move.
    QList<bool> placed(order.size(), false);
    for (int start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        int at = start;
        // Each swap puts the right row at `at` and leaves the displaced one where the cycle goes
        // on. With rows A B C and order {2, 0, 1}, swapping 0 and 2 gives C B A, swapping 2 and 1
        // gives C A B, and the cycle ends because order[1] is the start.
        while (!placed[order[at]] && order[at] != start) {
            std::swap(m_rows[at], m_rows[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        placed[at] = true;
    }
    // Read after layoutAboutToBeChanged(), because selection models and views may create
    // persistent indexes in answer to it. They must be changed before layoutChanged() tells those
    // receivers to look again.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(index.isValid() ? indexAt(newRowOf[index.row()], index.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The returned rows are dropped here, which deletes them.
void SourceListModel::removeRowList(QList<int> rows)
{
    takeRows(std::move(rows));
}

// Takes rows out and answers them with what putBack() needs to return them: the old places and the
// id of the row that followed. The numbers may come unsorted and repeated, but each must be a row
// of the list.
TakenRows SourceListModel::takeRows(QList<int> rows)
{
    TakenRows taken;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return taken;
    // Places and followers are noted before the reordering below changes the row numbers.
    taken.places = rows;
    taken.followers.reserve(rows.size());
    // `next` is kept between rounds, so a run of taken rows is walked once. Taking {2, 3, 5} of 7
    // rows gives the followers 4, 4 and 6.
    for (qsizetype i = 0, next = 0; i < rows.size(); ++i) {
        // The first row after this one that is not taken.
        next = std::max<qsizetype>(next, rows[i] + 1);
        for (qsizetype k = i + 1; k < rows.size() && rows[k] == next; ++k)
            ++next;
        // Id 0 means that nothing followed, so no row may carry it.
        taken.followers.append(next < count() ? m_rows[next]->id : 0);
    }
    int first = rows.first();
    // With the rows sorted and distinct, this differs exactly when there are gaps: {2, 3, 5} spans
    // 4 rows but holds 3.
    if (rows.last() - first + 1 != rows.size()) {
        // Scattered rows: move them to the end in one reordering (keeping their order), then take the tail.
        QList<bool> removed(count(), false);
        for (int r : rows)
            removed[r] = true;
        // Views then see one removal and not one for each run. As the order among the taken rows
        // is kept, taken.rows[i] still belongs to places[i] and followers[i].
        permute(Ordering::bottom(removed));
        first = int(count() - rows.size());
    }
    const int last = int(first + rows.size() - 1);
    beginRemoveRows({}, first, last);
    taken.rows.reserve(rows.size());
    std::move(m_rows.begin() + first, m_rows.begin() + last + 1, std::back_inserter(taken.rows));
    // The move left null pointers in these slots, so they must be gone before endRemoveRows() lets
    // views read the list.
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
    return taken;
}

// Returns taken rows with the ids, facts and names they had. They are appended first and then
// moved into place by one permute().
void SourceListModel::putBack(TakenRows taken)
{
    if (taken.rows.empty())
        return;
    QList<QPair<quint64, QString>> toProbe;
    for (const auto& row : taken.rows) {
        // Results that came while a row was out found no row to go to, so a row still pending is
        // probed again.
        if (row->probe == SourceRow::Probe::Pending)
            toProbe.append({row->id, row->path});
    }
    const int before = count();
    const int added = int(taken.rows.size());
    beginInsertRows({}, before, before + added - 1);
    std::move(taken.rows.begin(), taken.rows.end(), std::back_inserter(m_rows));
    endInsertRows();
    if (m_sort.sorted) {
        // In a sorted list the recorded places do not count; the rows go where their values
        // belong.
        permute(sortedOrder(before));
    } else {
        permute(placesOfReturning(taken, before));
    }
    if (!toProbe.isEmpty())
        emit rowsToProbe(toProbe);
}

// Expects the first `kept` rows to be those that stayed and the returning ones to follow them in
// the order they were taken.
QList<int> SourceListModel::placesOfReturning(const TakenRows& taken, int kept) const
{
    // Each returning row goes before the row that followed it; failing that (that row has gone since), before
    // the kept row that stood at its place.
    QHash<quint64, int> keptRow;
    keptRow.reserve(kept);
    for (int r = 0; r < kept; ++r)
        keptRow.insert(m_rows[r]->id, r);
    const qsizetype returning = taken.places.size();
    QList<int> before(returning);
    int lowest = 0;
    for (qsizetype i = 0; i < returning; ++i) {
        const quint64 follower = taken.followers.value(i);
        const auto found = keptRow.constFind(follower);
        // places[i] had i taken rows above it, so places[i] - i counts the kept rows above. For
        // places {2, 3, 5} that gives 2, 2 and 3. The limit of `kept` covers a list that has
        // become shorter since.
        const int at = follower == 0             ? kept
                       : found != keptRow.cend() ? *found
                                                 : std::min(int(taken.places[i] - i), kept);
        // They keep their order among themselves.
        lowest = std::max(lowest, at);
        before[i] = lowest;
    }
    QList<int> order;
    order.reserve(kept + returning);
    qsizetype next = 0;
    // Runs up to and including `kept` so that rows meant for the end are placed too. With 4 kept
    // rows and before = {2, 2, 3} the order is {0, 1, 4, 5, 2, 6, 3}.
    for (int r = 0; r <= kept; ++r) {
        while (next < returning && before[next] == r)
            order.append(int(kept + next++));
        if (r < kept)
            order.append(r);
    }
    return order;
}

// Puts the rows in the order of the given ids. Unknown and repeated ids are skipped, and rows not
// named follow in their present order, so the result is a full permutation. The sort state is not
// touched.
QList<int> SourceListModel::arrange(const QList<quint64>& ids)
{
    QHash<quint64, int> rowOf;
    rowOf.reserve(count());
    for (int r = 0; r < count(); ++r)
        rowOf.insert(m_rows[r]->id, r);
    QList<int> order;
    order.reserve(count());
    QList<bool> placed(count(), false);
    for (quint64 id : ids) {
        const auto found = rowOf.constFind(id);
        if (found == rowOf.cend() || placed[*found])
            continue;
        placed[*found] = true;
        order.append(*found);
    }
    for (int r = 0; r < count(); ++r) {
        if (!placed[r])
            order.append(r);
    }
    permute(order);
    return order;
}

// Descending negates the result, so equal rows stay equal in both directions. Sizes are compared
// as the texts shown, so "100" comes before "20".
int SourceListModel::compareRows(const SourceRow& a, const SourceRow& b) const
{
    int result = 0;
    switch (m_sort.column) {
    case SizeColumn:
        result = Ordering::compareTexts(a.sizeText, b.sizeText);
        break;
    case DurationColumn:
        result = a.duration() < b.duration() ? -1 : (a.duration() > b.duration() ? 1 : 0);
        break;
    case LoudnessColumn: {
        // Not measured comes first, then the quietest.
        const double x = a.loudness.value_or(-std::numeric_limits<double>::max());
        const double y = b.loudness.value_or(-std::numeric_limits<double>::max());
        result = x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    case FormatColumn:
        result = Ordering::compareTexts(a.formatText, b.formatText);
        break;
    case ChapterColumn:
        result = Ordering::compareTexts(a.chapterText, b.chapterText);
        break;
    default:
        result = Ordering::compareTexts(a.path, b.path);
        break;
    }
    return m_sort.descending ? -result : result;
}

void SourceListModel::applyProbeResults(const QHash<quint64, AudioFacts>& results)
{
    if (results.isEmpty() || m_rows.empty())
        return;
    QList<int> changed;
    for (int r = 0; r < count(); ++r) {
        const auto found = results.constFind(m_rows[r]->id);
        if (found == results.cend())
            continue;
        SourceRow& row = *m_rows[r];
        // The facts and the probe state come first, because the format text and the chapter name
        // are made from the row as it then stands.
        row.facts = *found;
        row.probe = SourceRow::Probe::Done;
        row.formatText = FormatText::ofRow(row);
        nameChapter(row);
        changed.append(r);
    }
    // DurationColumn stands here for everything read from the file, not for that one cell.
    valuesChanged(changed, DurationColumn);
}

// Matched by path, so a file listed several times gets its value in each of its rows.
void SourceListModel::applyLoudness(const QHash<QString, double>& byPath)
{
    QList<int> changed;
    for (int r = 0; r < count(); ++r) {
        const auto found = byPath.constFind(m_rows[r]->path);
        if (found == byPath.cend())
            continue;
        m_rows[r]->loudness = *found;
        changed.append(r);
    }
    valuesChanged(changed, LoudnessColumn);
}

// `changed` must be rising, as its first and last entries bound the signal: {3, 90} reports rows 3
// to 90 in one go. The signal precedes the re-sort because these are the old row numbers.
void SourceListModel::valuesChanged(const QList<int>& changed, int column)
{
    if (changed.isEmpty())
        return;
    // The icon and tooltips of every cell may change with the Duration and Format; a loudness is its own
    // cell.
    if (column == LoudnessColumn)
        emit dataChanged(index(changed.first(), column), index(changed.last(), column));
    else
        emit dataChanged(index(changed.first(), FileColumn), index(changed.last(), ColumnCount - 1));
    if (m_sort.sorted && (column == LoudnessColumn ? m_sort.column == LoudnessColumn : sortsByWhatIsRead())) {
        // The changed rows leave their places and go back in where their new values belong.
        QList<bool> moved(count(), false);
        for (int r : changed)
            moved[r] = true;
        // Unchanged rows are still in order among themselves, so the changed ones are gathered
        // behind them on paper and merged back. With {1, 3} changed of 5, toEnd is {0, 2, 4, 1,
        // 3}.
        const QList<int> toEnd = Ordering::bottom(moved);
        QList<int> order = toEnd;
        const QList<int> sorted = sortedOrder(int(count() - changed.size()), &toEnd);
        for (int i = 0; i < order.size(); ++i)
            order[i] = toEnd[sorted[i]];
        permute(order);
    }
}

SourceListSummary SourceListModel::summary() const
{
    SourceListSummary s;
    s.files = count();
    for (const auto& row : m_rows) {
        const RowProblem::Kind problem = row->problem().kind;
        // Tested first because problem() says nothing about pending rows. A file without audio is
        // not counted as unreadable.
        if (row->probe == SourceRow::Probe::Pending)
            ++s.pending;
        else if (problem == RowProblem::Kind::Unreadable || problem == RowProblem::Kind::Undecodable)
            ++s.unreadable;
        else if (row->facts.durationSeconds > 0)
            s.knownSeconds += row->facts.durationSeconds;
    }
    return s;
}

// Must choose the same texts as compareRows(), or a row inserted singly would land elsewhere than
// a full sort puts it.
const QString& SourceListModel::sortText(const SourceRow& row) const
{
    switch (m_sort.column) {
    case SizeColumn:
        return row.sizeText;
    case FormatColumn:
        return row.formatText;
    case ChapterColumn:
        return row.chapterText;
    default:
        return row.path;
    }
}

bool SourceListModel::sortsByWhatIsRead() const
{
    // A chapter's default name comes from the file's title tag.
    return m_sort.column == DurationColumn || m_sort.column == FormatColumn || m_sort.column == ChapterColumn;
}

// The first sortedCount positions must already be in order under m_sort; with 0 the whole list is
// sorted. The rows themselves are not moved.
QList<int> SourceListModel::sortedOrder(int sortedCount, const QList<int>* arrangement) const
{
    // Positions i of the order refer to rows (*arrangement)[i], or row i when there is no arrangement.
    auto rowAt = [arrangement](int i) { return arrangement ? (*arrangement)[i] : i; };
    std::function<bool(int, int)> before;
    QString keys;
    QList<qsizetype> keyStarts;
    if (sortsByNumber()) {
        before = [this, rowAt](int a, int b) { return comesBefore(*m_rows[rowAt(a)], *m_rows[rowAt(b)]); };
    } else {
        // Compare keys made once per row (a-z raised), so that each comparison is a plain code-unit compare.
        // They lie side by side in one string: 100,000 strings of their own cost as much again to allocate
        // and free, and the sort ran up to twice as long when the allocator had strewn them about.
        qsizetype length = 0;
        for (int i = 0; i < count(); ++i)
            length += sortText(*m_rows[rowAt(i)]).size();
        keys.reserve(length);
        keyStarts.reserve(count() + 1);
        for (int i = 0; i < count(); ++i) {
            // Key i runs from keyStarts[i] to keyStarts[i + 1], and one extra entry closes the
            // last key. The texts "ab" and "c" give "ABC" with starts 0, 2, 3.
            keyStarts.append(keys.size());
            Ordering::appendSortKey(keys, sortText(*m_rows[rowAt(i)]));
        }
        keyStarts.append(keys.size());
        // The lambda refers to keys and keyStarts, which is why they are declared outside this
        // branch: they must last until the sort is done.
        before = [&keys, &keyStarts, this](int a, int b) {
            const QStringView keyA = QStringView(keys).sliced(keyStarts[a], keyStarts[a + 1] - keyStarts[a]);
            const QStringView keyB = QStringView(keys).sliced(keyStarts[b], keyStarts[b + 1] - keyStarts[b]);
            const int c = keyA.compare(keyB, Qt::CaseSensitive);
            // Equal keys answer false in both directions, as the stable sort and the merge
            // require.
            return m_sort.descending ? c > 0 : c < 0;
        };
    }
    QList<int> order(count());
    std::iota(order.begin(), order.end(), 0);
    // Rows already in order stay as they are; the new ones are sorted and merged in after their equals.
    std::stable_sort(order.begin() + sortedCount, order.end(), before);
    // Among equals the merge takes those from the first part first, so new rows land after the old
    // ones.
    std::inplace_merge(order.begin(), order.begin() + sortedCount, order.end(), before);
    return order;
}

QList<int> SourceListModel::sortBy(int column)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    // Choosing the current column again flips the direction, even if keepOrder() has cleared the
    // sorted flag in between.
    if (column == m_sort.column) {
        m_sort.descending = !m_sort.descending;
    } else {
        m_sort.column = column;
        m_sort.descending = false;
    }
    m_sort.sorted = true;
    const QList<int> order = sortedOrder();
    permute(order);
    // Sent after the rows have moved, so a receiver sees the new order together with the new
    // state.
    emit sortStateChanged();
    return order;
}

void SourceListModel::keepOrder()
{
    // The rows stay where they are, and column and direction are remembered. From here on
    // additions go to the end and putBack() uses the recorded places.
    setSortState({false, m_sort.column, m_sort.descending});
}

// Records the state without reordering. Setting the sorted flag here states that the rows are
// already in that order, which the merging code relies on.
void SourceListModel::setSortState(const SortState& state)
{
    if (state == m_sort)
        return;
    m_sort = state;
    emit sortStateChanged();
}
