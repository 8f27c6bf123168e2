/*
 * Presents a run of m_rows source rows, starting at m_offset, as a flat model of its own, and maps
 * between the two by adding or subtracting the offset. Each source change arrives as a pair of
 * signals: the first handler works out what it does to the window and opens the matching change
 * here, the second adjusts m_offset and m_rows and closes it. A move, or a change too big to pass
 * on row by row, becomes a reset, after which fitToSource() restores the bounds.
 */
#include "RowWindow.h"

#include <algorithm>

namespace dataset
{

RowWindow::RowWindow(int maxRows, QObject* parent) : QAbstractProxyModel(parent), m_maxRows(maxRows) {}

void RowWindow::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // Has to precede the base class call, after which sourceModel() is already the new model.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    m_offset = 0;
    fitToSource();
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &RowWindow::onAboutToBeReset);
        connect(source, &QAbstractItemModel::modelReset, this, &RowWindow::onReset);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &RowWindow::onAboutToBeReset);
        connect(source, &QAbstractItemModel::layoutChanged, this, &RowWindow::onReset);
        // The parent index is dropped, since the source is treated as a flat table.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { onRowsAboutToBeInserted(first, last); });
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { onRowsAboutToBeRemoved(first, last); });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
        connect(source, &QAbstractItemModel::dataChanged, this, &RowWindow::onDataChanged);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &RowWindow::onHeaderDataChanged);
    }
    endResetModel();
}

int RowWindow::sourceRows() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

void RowWindow::fitToSource()
{
    const int rows = sourceRows();
    // The row count comes first because the offset's upper bound depends on it, and it keeps that
    // bound from going negative. With 250 source rows, a maximum of 100 and an offset of 200, the
    // window gets 100 rows and its offset drops to 150.
    m_rows = std::min(m_maxRows, rows);
    m_offset = std::clamp(m_offset, 0, rows - m_rows);
}

void RowWindow::setMaxRows(int rows)
{
    m_maxRows = std::max(1, rows);
    moveTo(m_offset);
}

void RowWindow::moveTo(int first)
{
    // Any first row will do, even a negative one, as fitToSource() clamps it. Being a reset, the
    // move makes attached views drop their selection and current cell.
    beginResetModel();
    m_offset = first;
    fitToSource();
    endResetModel();
}

void RowWindow::centreOn(int row, int shownRows)
{
    // Splits the spare rows evenly: with 100000 rows held, 30 shown and row 500000 wanted, the
    // window starts at 450015.
    moveTo(row - (m_maxRows - shownRows) / 2);
}

bool RowWindow::outOfShape() const
{
    // With a maximum of 100 and 1000 source rows, fewer than 50 rows is too few; with 30 source
    // rows, fewer than 15 is.
    return m_rows > 2 * m_maxRows || (m_rows < std::min(m_maxRows, sourceRows()) / 2);
}

QModelIndex RowWindow::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex RowWindow::parent(const QModelIndex&) const
{
    return {};
}

int RowWindow::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

bool RowWindow::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && m_rows > 0 && columnCount() > 0;
}

int RowWindow::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex RowWindow::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    return sourceModel()->index(proxyIndex.row() + m_offset, proxyIndex.column());
}

QModelIndex RowWindow::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // A source row outside the window gives an invalid index, through the bounds check in index().
    return index(sourceIndex.row() - m_offset, sourceIndex.column());
}

// Column titles come straight from the source, so that an empty table still has them.
QVariant RowWindow::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    return sourceModel()->headerData(orientation == Qt::Vertical ? section + m_offset : section, orientation, role);
}

void RowWindow::onAboutToBeReset()
{
    // The flag keeps begin and end paired, so a second announcement before onReset() opens no
    // second reset.
    if (!m_resetting) {
        m_resetting = true;
        beginResetModel();
    }
}

void RowWindow::onReset()
{
    fitToSource();
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
    }
}

// Rows inserted before the window move it along; rows inserted in it, or right after its end,
// join it. So many that the window would outgrow its rows make it start again where it is: a
// view would pay for each of them first, a few bytes a row, for millions at once.
void RowWindow::onRowsAboutToBeInserted(int first, int last)
{
    const int count = last - first + 1;
    m_shift = 0;
    m_changeInside = 0;
    if (first < m_offset) {
        m_shift = count;
    } else if (first <= m_offset + m_rows && m_rows + count > m_maxRows) {
        onAboutToBeReset();
    } else if (first <= m_offset + m_rows) {
        // m_rows stays as it is until onRowsInserted(), since rowCount() must give the old count
        // while the insertion is under way.
        m_changeInside = count;
        beginInsertRows({}, first - m_offset, last - m_offset);
    }
}

void RowWindow::onRowsInserted(int, int)
{
    // Rows that went in before the window change just the offset: the same rows stay in view, so
    // no insertion is signalled.
    m_offset += m_shift;
    if (m_resetting) {
        onReset();
        return;
    }
    if (m_changeInside > 0) {
        m_rows += m_changeInside;
        endInsertRows();
    }
    if (outOfShape())
        moveTo(m_offset);
}

void RowWindow::onRowsAboutToBeRemoved(int first, int last)
{
    // Counts the removed rows that lie before the window. With an offset of 500 and 100 rows,
    // removing 490 to 509 gives a shift of 10 and takes view rows 0 to 9, leaving 90 rows at
    // offset 490.
    m_shift = std::max(0, std::min(last, m_offset - 1) - first + 1);
    const int from = std::max(first, m_offset);
    const int to = std::min(last, m_offset + m_rows - 1);
    m_changeInside = std::max(0, to - from + 1);
    if (m_changeInside > 0)
        beginRemoveRows({}, from - m_offset, to - m_offset);
}

void RowWindow::onRowsRemoved(int, int)
{
    // The offset has to be right before endRemoveRows(), when views start reading rows again.
    m_offset -= m_shift;
    if (m_changeInside > 0) {
        m_rows -= m_changeInside;
        endRemoveRows();
    }
    if (outOfShape())
        moveTo(m_offset - m_maxRows / 2);
}

void RowWindow::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Clipped to the window, because index() would give invalid indexes for rows outside it.
    const int first = std::max(topLeft.row(), m_offset);
    const int last = std::min(bottomRight.row(), m_offset + m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first - m_offset, topLeft.column()), index(last - m_offset, bottomRight.column()),
                         roles);
}

void RowWindow::onHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    // Columns are not windowed, so their sections pass through unchanged.
    if (orientation == Qt::Horizontal) {
        emit headerDataChanged(orientation, first, last);
        return;
    }
    first = std::max(first, m_offset);
    last = std::min(last, m_offset + m_rows - 1);
    if (first <= last)
        emit headerDataChanged(orientation, first - m_offset, last - m_offset);
}

} // namespace dataset
