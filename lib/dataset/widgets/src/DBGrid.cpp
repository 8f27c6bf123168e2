#include "dataset/DBGrid.h"

#include "DataLink.h"
#include "ErrorDisplay.h"
#include "QueuedOnce.h"
#include "RowWindow.h"
#include "WindowScroller.h"

#include "dataset/DataSource.h"
#include "dataset/Table.h"
#include "dataset/TableModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <exception>

namespace dataset
{

namespace
{

constexpr int defaultRowsHeld = 100000;

} // namespace

// The table may move thousands of times in one handler; the grid catches up once, when the
// event loop next runs, as it would only repaint then anyway.
DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), m_window(new RowWindow(defaultRowsHeld, this)),
      m_scroller(std::make_unique<WindowScroller>(this, m_window, [this](int row) { centreWindowOn(row); })),
      m_follow(std::make_unique<QueuedOnce>(this, [this] { followTableNow(); }))
{
    QFont titles("Arial");
    titles.setPixelSize(11);
    horizontalHeader()->setFont(titles);
    // Fixed row heights keep moves and deletions cheap on tables of any length.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // One line a cell, as a grid of records reads; the last column takes the spare width.
    setWordWrap(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(16);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab and Shift+Tab go on to the window's next and previous control; the arrow keys move
    // between cells. A grid that kept Tab would trap the keyboard.
    setTabKeyNavigation(false);

    setModel(m_window);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onViewCurrentChanged(current); });
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source)
{
    linkDataSource(this, m_source, source, &DBGrid::bind);
}

void DBGrid::setRowsHeld(int rows)
{
    m_window->setMaxRows(rows);
    m_follow->request();
}

int DBGrid::rowsHeld() const
{
    return m_window->maxRows();
}

int DBGrid::tableRow(int viewRow) const
{
    return viewRow + m_window->offset();
}

void DBGrid::bind()
{
    // The old model outlives the switch: m_window must have its new source, or none, before the
    // model it was reading is deleted.
    TableModel* old = m_model;
    m_model = nullptr;
    Table* table = m_source ? m_source->dataSet() : nullptr;
    if (table) {
        m_model = new TableModel(table, this);
        connect(m_model, &TableModel::editFailed, this, [this](const QString& message) { showError(this, message); });
        connect(m_model, &TableModel::readFailed, this, [this](const QString& message) { showError(this, message); });
        connect(table, &Table::currentChanged, this, [this] { m_follow->request(); });
        connect(table, &Table::reset, this, [this] { m_follow->request(); });
    }
    m_window->setSourceModel(m_model);
    delete old;
    if (m_model)
        m_follow->runNow();
}

bool DBGrid::windowed() const
{
    return m_scroller->windowed();
}

QScrollBar* DBGrid::tableScrollBar() const
{
    return m_scroller->tableBar();
}

void DBGrid::centreWindowOn(int tableRow)
{
    // Read before the window moves, since the move can lose the current index; with no current
    // cell the column is -1 and becomes 0.
    const int column = std::max(0, currentIndex().column());
    const bool scrolling = hasAutoScroll();
    // Half the rows to spare go above the target. With 100,000 rows held and a page of 30, row
    // 200,000 asks for a start of 200,000 - 49,985 = 150,015. Near the table's top the result is
    // negative.
    m_window->moveTo(tableRow - (m_window->maxRows() - verticalScrollBar()->pageStep()) / 2);
    // Brings the view's bar up to date with the shifted rows before callers set its value, which a
    // scroll bar clamps to its range.
    updateGeometries();
    // The table's row keeps its place in the view; putting it back must not scroll.
    setAutoScroll(false);
    // When the user has scrolled far from the table's current row, that row lies outside the new
    // window and no cell is made current here; the table itself does not move.
    if (const int row = m_model->table()->recNo() - m_window->offset(); row >= 0 && row < m_window->rowCount()) {
        const QScopedValueRollback<bool> moving(m_movingToTable, true);
        selectionModel()->setCurrentIndex(m_window->index(row, column), QItemSelectionModel::ClearAndSelect);
    }
    setAutoScroll(scrolling);
}

void DBGrid::followTableNow()
{
    if (!m_model || !m_model->table())
        return;
    m_model->announceTailRemovals();
    m_model->announceTailInsertions();
    const int position = m_model->table()->recNo();
    const QScopedValueRollback<bool> moving(m_movingToTable, true);
    // Without a current row in the table, or with one past the rows the model reports, the view
    // shows no current cell either.
    if (position < 0 || position >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    // A window of 100,000 rows from 150,015 holds rows up to 250,014, so 250,015 already counts as
    // outside.
    const bool outside = position < m_window->offset() || position >= m_window->offset() + m_window->rowCount();
    if (outside)
        centreWindowOn(position);
    const int row = position - m_window->offset();
    // A new current index scrolls into view by itself. After centreWindowOn the right row is
    // usually current already, but was set with auto-scroll off, so it needs an explicit scrollTo.
    if (currentIndex().row() != row)
        setCurrentIndex(m_window->index(row, std::max(0, currentIndex().column())));
    else if (outside)
        scrollTo(currentIndex());
}

void DBGrid::commitEdit()
{
    // Writes the value before closing the editor; NoHint keeps the view from going on to edit a
    // neighbouring cell. Without an open editor nothing happens.
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::onViewCurrentChanged(const QModelIndex& current)
{
    // Only a move that began in the view may move the table. Changes that came from the table, or
    // that the model is passing on, stop here, as does a cleared index.
    if (m_movingToTable || !m_model || m_model->relayingTableChange() || !current.isValid())
        return;
    Table* table = m_model->table();
    const int position = tableRow(current.row());
    if (!table || position == table->recNo())
        return;
    try {
        table->moveTo(position, m_model->keyAt(position));
    } catch (const std::exception& error) {
        showError(this, QString::fromUtf8(error.what()));
    }
    // Runs after a failed move too, so the view goes back to the row the table is really on.
    m_follow->runNow();
}

// Ctrl+Home and Ctrl+End reach the table's ends, which the window may not hold.
QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The base class would stop at the window's first or last row, so the table moves instead and
    // the window follows.
    if (m_model && m_model->table() && windowed() && (modifiers & Qt::ControlModifier) &&
        (action == MoveHome || action == MoveEnd)) {
        try {
            if (action == MoveHome)
                m_model->table()->First();
            else
                m_model->table()->Last();
        } catch (const std::exception& error) {
            showError(this, QString::fromUtf8(error.what()));
        }
        // Following at once makes the returned index the new current cell, which the caller can
        // then set again without effect.
        m_follow->runNow();
        return currentIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

} // namespace dataset
