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
      m_indicatorUpdate(std::make_unique<QueuedOnce>(this, [this] { repaintIndicator(); })),
      m_readFailureReport(std::make_unique<QueuedOnce>(this, [this] { emit readFailed(m_readFailure); }))
{
    connect(table, &Table::reset, this, &TableModel::onReset);
    connect(table, &Table::rowInserted, this, &TableModel::onRowInserted);
    connect(table, &Table::rowChanged, this, &TableModel::onRowChanged);
    connect(table, &Table::rowRemoved, this, &TableModel::onRowRemoved);
    connect(table, &Table::currentChanged, this, &TableModel::updateIndicator);
    connect(table, &Table::counted, this, &TableModel::onCounted);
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

void TableModel::readPage(int position) const
{
    // The rows still missing around position, within its page and between the runs cached.
    const int storedRows = storedRowsShown();
    int from = position - position % pageRows;
    int to = std::min(storedRows, from + pageRows);
    const RowCache::Run* before = nullptr;
    const RowCache::Run* after = nullptr;
    for (const RowCache::Run& run : m_cache->runs()) {
        if (run.end() <= position)
            before = &run;
        else if (run.start > position && !after)
            after = &run;
    }
    if (before)
        from = std::max(from, before->end());
    if (after)
        to = std::min(to, after->start);
    const int limit = to - from;
    if (limit <= 0)
        return;

    // Start from whichever known row is closest: the table's ends or a cached neighbour.
    enum class From { Start, End, Before, After };
    From anchor = From::Start;
    int skip = from;
    const auto consider = [&](From candidate, int distance) {
        if (distance < skip) {
            anchor = candidate;
            skip = distance;
        }
    };
    if (!m_provisional)
        consider(From::End, storedRows - to);
    if (before)
        consider(From::Before, from - before->end());
    if (after)
        consider(From::After, after->start - to);

    QVector<Row> rows;
    switch (anchor) {
    case From::Start:
        rows = m_table->rowsAfter({}, skip, limit);
        break;
    case From::End:
        rows = m_table->rowsBefore({}, skip, limit);
        break;
    case From::Before:
        rows = m_table->rowsAfter(before->rows.back().key, skip, limit);
        break;
    case From::After:
        rows = m_table->rowsBefore(after->rows.front().key, skip, limit);
        break;
    }
    ++m_pagesRead;
    if (rows.size() > limit)
        rows.resize(limit);
    // A short read from the end means rows vanished under us; keep them aligned to the end.
    const bool fromEndSide = anchor == From::End || anchor == From::After;
    const int start = fromEndSide ? to - static_cast<int>(rows.size()) : from;
    m_cache->store(start, rows);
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
        return m_table->currentRow().key;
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
    if (!row || index.column() >= row->values.size())
        return {};
    return row->values[index.column()];
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_table)
        return false;
    try {
        if (index.row() != m_table->recNo())
            m_table->moveTo(index.row(), keyAt(index.row()));
        if (index.row() != m_table->recNo())
            return false;
        if (data(index, Qt::EditRole) == value)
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

void TableModel::announceTailRemovals()
{
    if (m_tailRemovals == 0)
        return;
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    const int first = m_viewRows - m_tailRemovals;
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
    m_cache->clear();
    m_readFailing = false;
    const bool active = m_table && m_table->active();
    m_pendingRow = active && m_table->state() == Table::State::Insert ? m_table->recNo() : -1;
    m_provisional = false;
    if (!active) {
        m_viewRows = 0;
    } else if (m_table->countKnown()) {
        m_viewRows = m_table->recordCount() + (m_pendingRow >= 0 ? 1 : 0);
    } else {
        // Show the first page now and the rest once counted, so a big table opens at once.
        QVector<Row> first;
        try {
            first = m_table->rowsAfter({}, 0, pageRows);
        } catch (const std::exception& error) {
            noteReadFailure(error);
        }
        m_cache->store(0, first);
        m_viewRows = static_cast<int>(first.size());
        m_provisional = first.size() == pageRows;
    }
    m_columnCount = active ? m_table->fieldCount() : 0;
    m_indicatorRow = active ? m_table->recNo() : -1;
    endResetModel();
}

void TableModel::onRowInserted(int position)
{
    announceTailRemovals();
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    beginInsertRows({}, position, position);
    m_cache->shiftForInsert(position);
    m_pendingRow = position;
    ++m_viewRows;
    endInsertRows();
}

void TableModel::onRowChanged(int position)
{
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    if (position < 0 || position >= m_viewRows)
        return;
    if (m_table->state() == Table::State::Browse && position == m_table->recNo()) {
        m_cache->set(position, m_table->currentRow());
        // Posted rows would otherwise pile up here for the whole run; trimmed a page late, so
        // that not every post pays for it.
        if (m_cache->size() > cachedRows + pageRows)
            m_cache->trim(position, cachedRows);
        if (position == m_pendingRow)
            m_pendingRow = -1;
    }
    emit dataChanged(index(position, 0), index(position, std::max(0, m_columnCount - 1)));
}

void TableModel::onRowRemoved(int position)
{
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
    beginRemoveRows({}, position, position);
    m_cache->remove(position);
    if (position == m_pendingRow)
        m_pendingRow = -1;
    --m_viewRows;
    endRemoveRows();
}

void TableModel::countRows()
{
    if (!m_provisional || !m_table || !m_table->active())
        return;
    try {
        m_table->recordCount();
    } catch (const std::exception& error) {
        noteReadFailure(error);
    }
}

int TableModel::storedRowsShown() const
{
    return m_viewRows - (m_pendingRow >= 0 ? 1 : 0) - m_tailRemovals;
}

void TableModel::onCounted(int count)
{
    if (!m_provisional)
        return;
    const QScopedValueRollback<bool> relaying(m_relaying, true);
    m_provisional = false;
    if (count > m_viewRows && m_pendingRow < 0 && m_tailRemovals == 0) {
        beginInsertRows({}, m_viewRows, count - 1);
        m_viewRows = count;
        endInsertRows();
    } else if (count != m_viewRows) {
        onReset();
    }
}

} // namespace dataset
