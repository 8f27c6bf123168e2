#include "dataset/TableModel.h"

#include "QueuedOnce.h"
#include "RowCache.h"

#include "dataset/Table.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <limits>

namespace dataset
{

TableModel::TableModel(Table* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_cache(std::make_unique<RowCache>()),
      m_announceRemovals(std::make_unique<QueuedOnce>(this, [this] { announceTailRemovals(); })),
      m_announceChanges(std::make_unique<QueuedOnce>(this, [this] { announceChanges(); })),
      m_announceInsertions(std::make_unique<QueuedOnce>(this,
                                                        [this] {
                                                            announceTailInsertions();
                                                            m_appendedThisTurn = false;
                                                        })),
      m_indicatorUpdate(std::make_unique<QueuedOnce>(this, [this] { repaintIndicator(); })),
      m_readFailureReport(std::make_unique<QueuedOnce>(this, [this] { emit readFailed(m_readFailure); }))
{
    connect(table, &Table::reset, this, &TableModel::onReset);
    connect(table, &Table::rowInserted, this, &TableModel::onRowInserted);
    connect(table, &Table::rowChanged, this, &TableModel::onRowChanged);
    connect(table, &Table::rowRemoved, this, &TableModel::onRowRemoved);
    connect(table, &Table::currentChanged, this, &TableModel::updateIndicator);
    connect(table, &Table::counted, this, &TableModel::onCounted);
    connect(table, &Table::countFailed, this, &TableModel::onCountFailed);
    connect(table, &Table::stateChanged, this, &TableModel::updateIndicator);
    onReset();
}

TableModel::~TableModel() = default;

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_viewRows;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

bool TableModel::editingRow(int position) const
{
    return m_table && m_table->state() != Table::State::Browse && m_table->state() != Table::State::Inactive &&
           position == m_table->recNo();
}

namespace
{

// The key of the last (or first) row read among runs, leaving out rows that stand for nothing.
QVariant lastKeyOf(const RowCache::Run& run)
{
    for (auto it = run.rows.rbegin(); it != run.rows.rend(); ++it)
        if (!it->key.isNull())
            return it->key;
    return {};
}

QVariant firstKeyOf(const RowCache::Run& run)
{
    for (const Row& row : run.rows)
        if (!row.key.isNull())
            return row.key;
    return {};
}

// A guessed key (a whole number) between the keys read on either side.
bool guessWithin(const KeyRange& range, const QVariant& key)
{
    return (range.lower.isNull() || range.lower.toLongLong() < key.toLongLong()) &&
           (range.upper.isNull() || key.toLongLong() < range.upper.toLongLong());
}

} // namespace

void TableModel::readPage(int position) const
{
    // The rows still missing around position, within its page and between the runs cached.
    const int storedRows = storedRowsShown();
    int from = position - position % pageRows;
    int to = std::min(storedRows, from + pageRows);
    const RowCache::Run* before = nullptr;
    const RowCache::Run* after = nullptr;
    // Only rows between the nearest keys read on either side can stand here, so none shows twice.
    KeyRange range;
    for (const RowCache::Run& run : m_cache->runs()) {
        if (run.end() <= position) {
            before = &run;
            if (const QVariant key = lastKeyOf(run); !key.isNull())
                range.lower = key;
        } else if (run.start > position && !after) {
            after = &run;
        }
        if (run.start > position && range.upper.isNull())
            range.upper = firstKeyOf(run);
    }
    if (before)
        from = std::max(from, before->end());
    if (after)
        to = std::min(to, after->start);
    const int limit = to - from;
    if (limit <= 0)
        return;

    // Start from whichever known row is closest: a cached neighbour (or the start) before,
    // one (or the end) after, or a landmark of the table.
    const int lowerEnd = before ? before->end() : 0;
    const int upperEnd = after ? after->start : storedRows;
    bool fromUpperEnd = upperEnd - to < from - lowerEnd;
    int skip = fromUpperEnd ? upperEnd - to : from - lowerEnd;
    KeyRange read = range;
    if (skip > 0) {
        const std::optional<Table::Landmark> mark = m_table->landmarkAtOrBefore(from);
        if (mark && mark->position >= lowerEnd && from - mark->position < skip &&
            (m_table->countKnown() || guessWithin(range, mark->key))) {
            read.lower = mark->key;
            read.lowerIncluded = true;
            fromUpperEnd = false;
            skip = from - mark->position;
        }
    }
    QVector<Row> rows = m_table->rowsIn(read, fromUpperEnd, skip, limit);
    ++m_pagesRead;
    if (rows.size() > limit)
        rows.resize(limit);
    // Fewer rows than places: the length was a guess, or another program deleted rows. The
    // places left stand for no row until the table is read again, so they are not read for
    // every cell a view paints.
    const int missing = limit - static_cast<int>(rows.size());
    if (missing > 0) {
        const QVector<Row> empty(missing);
        rows = fromUpperEnd ? empty + rows : rows + empty;
    }
    m_cache->store(from, rows);
    m_cache->trim(position, cachedRows);
}

const Row* TableModel::rowAt(int position) const
{
    if (!m_table || !m_table->active() || position < 0 || position >= storedRowsShown())
        return nullptr;
    if (const Row* row = m_cache->find(position))
        return row;
    try {
        readPage(position);
    } catch (const std::exception& error) {
        noteReadFailure(error);
        return nullptr;
    }
    m_readFailing = false;
    return m_cache->find(position);
}

void TableModel::noteReadFailure(const std::exception& error) const
{
    if (m_readFailing)
        return;
    m_readFailing = true;
    m_readFailure = QString::fromUtf8(error.what());
    m_readFailureReport->request();
}

QVariant TableModel::keyAt(int position) const
{
    if (editingRow(position))
        return m_table->currentKey();
    const Row* row = rowAt(position);
    return row ? row->key : QVariant();
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (editingRow(index.row()))
        return m_table->value(index.column());
    const Row* row = rowAt(index.row());
    if (role == Qt::EditRole && row && !row->key.isNull())
        m_edited = EditedRow{index.row(), row->key};
    if (!row || index.column() >= row->values.size())
        return {};
    return row->values[index.column()];
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_table)
        return false;
    try {
        int position = index.row();
        if (m_edited && m_edited->position == position && !editingRow(position) && keyAt(position) != m_edited->key) {
            // The count arrived while the editor was open and the rows moved.
            position = m_table->positionOf(m_edited->key);
            m_table->moveTo(position, m_edited->key);
        }
        if (position != m_table->recNo())
            m_table->moveTo(position, keyAt(position));
        if (position != m_table->recNo())
            return false;
        if (data(this->index(position, index.column()), Qt::EditRole) == value)
            return true;
        m_table->Edit();
        m_table->setValue(index.column(), value);
        return true;
    } catch (const std::exception& error) {
        emit editFailed(QString::fromStdString(error.what()));
        return false;
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_table)
        return {};
    if (orientation == Qt::Horizontal) {
        const QStringList names = m_table->fieldNames();
        return section >= 0 && section < names.size() ? names[section] : QVariant();
    }
    if (section != m_table->recNo())
        return QString();
    switch (m_table->state()) {
    case Table::State::Insert:
        return QString("*");
    case Table::State::Edit:
        return QString("I");
    default:
        return QString(QChar(0x25B6));
    }
}

// A header repaint lays the view out again, so moves made in one go repaint it once, later.
void TableModel::updateIndicator()
{
    m_indicatorUpdate->request();
}

void TableModel::repaintIndicator()
{
    const int previous = m_indicatorRow;
    m_indicatorRow = m_table ? m_table->recNo() : -1;
    for (int row : {previous, m_indicatorRow})
        if (row >= 0 && row < m_viewRows)
            emit headerDataChanged(Qt::Vertical, row, row);
}

// A download posts thousands of rows in one handler, each changed four times on its way in,
// and a view only repaints when the event loop runs: the changes reach it then, as one.
void TableModel::noteChanged(int position)
{
    m_changedFirst = m_changedFirst < 0 ? position : std::min(m_changedFirst, position);
    m_changedLast = std::max(m_changedLast, position);
    m_announceChanges->request();
}

void TableModel::announceChanges()
{
    if (m_changedFirst < 0)
        return;
    const int first = m_changedFirst;
    const int last = std::min(m_changedLast, m_viewRows - 1);
    m_changedFirst = m_changedLast = -1;
    if (first > last || m_columnCount == 0)
        return;
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    emit dataChanged(index(first, 0), index(last, m_columnCount - 1));
}

// Rows inserted or removed at or before a changed row move it: its change is announced first.
void TableModel::announceChangesFrom(int position)
{
    if (m_changedFirst >= 0 && position <= m_changedLast)
        announceChanges();
}

void TableModel::announceTailInsertions()
{
    if (m_tailInsertions == 0)
        return;
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    m_edited.reset();
    beginInsertRows({}, m_viewRows, m_viewRows + m_tailInsertions - 1);
    m_viewRows += m_tailInsertions;
    m_tailInsertions = 0;
    endInsertRows();
    updateIndicator();
}

void TableModel::announceTailRemovals()
{
    if (m_tailRemovals == 0)
        return;
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    const int first = m_viewRows - m_tailRemovals;
    m_edited.reset();
    beginRemoveRows({}, first, m_viewRows - 1);
    m_viewRows = first;
    m_tailRemovals = 0;
    endRemoveRows();
    updateIndicator();
}

void TableModel::onReset()
{
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    beginResetModel();
    m_tailRemovals = 0;
    m_tailInsertions = 0;
    m_changedFirst = m_changedLast = -1;
    m_cache->clear();
    m_readFailing = false;
    m_edited.reset();
    const bool active = m_table && m_table->active();
    m_pendingRow = active && m_table->state() == Table::State::Insert ? m_table->recNo() : -1;
    m_viewRows = active ? m_table->recordCount() + (m_pendingRow >= 0 ? 1 : 0) : 0;
    m_estimated = active && !m_table->countKnown();
    m_columnCount = active ? m_table->fieldCount() : 0;
    m_indicatorRow = active ? m_table->recNo() : -1;
    endResetModel();
}

// A view pays for every insertion it hears of, and a download appends thousands of rows in one
// handler: after the first, which shows at once, the rows appended in one turn of the event loop
// reach the views at the next, as one insertion.
void TableModel::onRowInserted(int position)
{
    announceTailRemovals();
    const bool append = position == m_viewRows + m_tailInsertions;
    if (append && m_appendedThisTurn) {
        m_edited.reset();
        m_cache->shiftForInsert(position);
        m_pendingRow = position;
        ++m_tailInsertions;
        return;
    }
    announceTailInsertions();
    announceChangesFrom(position);
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    m_edited.reset();
    beginInsertRows({}, position, position);
    m_cache->shiftForInsert(position);
    m_pendingRow = position;
    ++m_viewRows;
    endInsertRows();
    if (append) {
        m_appendedThisTurn = true;
        m_announceInsertions->request();
    }
}

void TableModel::onRowChanged(int position)
{
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    if (position < 0 || position >= m_viewRows + m_tailInsertions)
        return;
    if (m_table->state() == Table::State::Browse && position == m_table->recNo()) {
        m_cache->set(position, m_table->currentRow());
        // Posted rows would otherwise pile up here for the whole run; trimmed some pages late,
        // as each trim moves every row kept.
        if (m_cache->size() > cachedRows + 8 * pageRows)
            m_cache->trim(position, cachedRows);
        if (position == m_pendingRow)
            m_pendingRow = -1;
    }
    noteChanged(position);
}

void TableModel::onRowRemoved(int position)
{
    announceTailInsertions();
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    const int present = m_viewRows - m_tailRemovals; // a row being inserted included
    if (position == present - 1 && position != m_pendingRow) {
        m_cache->remove(position);
        ++m_tailRemovals;
        m_announceRemovals->request();
        return;
    }
    announceTailRemovals();
    if (position < 0 || position >= m_viewRows)
        return;
    announceChangesFrom(position);
    m_edited.reset();
    beginRemoveRows({}, position, position);
    m_cache->remove(position);
    if (position == m_pendingRow)
        m_pendingRow = -1;
    --m_viewRows;
    endRemoveRows();
}

int TableModel::storedRowsShown() const
{
    return m_viewRows + m_tailInsertions - (m_pendingRow >= 0 ? 1 : 0) - m_tailRemovals;
}

// The table learnt its exact length: rows read where the guess put them may stand elsewhere,
// so the views read them again; an open editor stays open.
void TableModel::onCounted(int count)
{
    announceTailInsertions();
    announceChanges();
    if (!m_estimated) {
        if (count != storedRowsShown())
            onReset();
        return;
    }
    announceTailRemovals();
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    m_estimated = false;
    const int stored = storedRowsShown();
    if (count > stored) {
        beginInsertRows({}, stored, count - 1);
        m_viewRows += count - stored;
        endInsertRows();
    } else if (count < stored) {
        beginRemoveRows({}, count, stored - 1);
        m_viewRows -= stored - count;
        endRemoveRows();
    }
    // After the change of length, which views may read rows for in the old places.
    m_cache->clear();
    m_readFailing = false;
    if (m_viewRows > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(m_viewRows - 1, m_columnCount - 1));
    updateIndicator();
}

void TableModel::onCountFailed(const QString& message)
{
    m_readFailure = message;
    m_readFailureReport->request();
}

} // namespace dataset
