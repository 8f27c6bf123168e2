#include "dataset/DBGrid.h"

#include "DataLink.h"
#include "ErrorDisplay.h"
#include "QueuedOnce.h"
#include "RowWindow.h"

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
      m_tableBar(new QScrollBar(Qt::Vertical, this)),
      m_follow(std::make_unique<QueuedOnce>(this, [this] { followTableNow(); })),
      m_recentre(std::make_unique<QueuedOnce>(this, [this] { recentreIfNearTheEdge(); }))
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
    // The table bar lies over the view's own, which scrolls through the window only.
    m_tableBar->hide();
    m_tableBar->setAccessibleName("Rows");
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DBGrid::onViewScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &DBGrid::updateTableBar);
    connect(m_tableBar, &QScrollBar::valueChanged, this, &DBGrid::onTableBarMoved);
    connect(m_window, &QAbstractItemModel::modelReset, this, &DBGrid::updateTableBar);
    connect(m_window, &QAbstractItemModel::rowsInserted, this, &DBGrid::updateTableBar);
    connect(m_window, &QAbstractItemModel::rowsRemoved, this, &DBGrid::updateTableBar);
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
    return m_window->sourceRows() > m_window->rowCount();
}

void DBGrid::centreWindowOn(int tableRow)
{
    const int column = std::max(0, currentIndex().column());
    const bool scrolling = hasAutoScroll();
    m_window->moveTo(tableRow - (m_window->maxRows() - verticalScrollBar()->pageStep()) / 2);
    updateGeometries();
    // The table's row keeps its place in the view; putting it back must not scroll.
    setAutoScroll(false);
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
    if (position < 0 || position >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    const bool outside = position < m_window->offset() || position >= m_window->offset() + m_window->rowCount();
    if (outside)
        centreWindowOn(position);
    const int row = position - m_window->offset();
    if (currentIndex().row() != row)
        setCurrentIndex(m_window->index(row, std::max(0, currentIndex().column())));
    else if (outside)
        scrollTo(currentIndex());
}

void DBGrid::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::onViewCurrentChanged(const QModelIndex& current)
{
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
    m_follow->runNow();
}

// Ctrl+Home and Ctrl+End reach the table's ends, which the window may not hold.
QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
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
        m_follow->runNow();
        return currentIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::onViewScrolled(int)
{
    if (m_syncingBars)
        return;
    updateTableBar();
    m_recentre->request();
}

// Scrolling near either end of the window moves it along, before the view runs out of rows.
void DBGrid::recentreIfNearTheEdge()
{
    if (!m_model || !windowed())
        return;
    const QScrollBar* view = verticalScrollBar();
    const int margin = 2 * view->pageStep();
    const int value = view->value();
    const bool nearStart = value < margin && m_window->offset() > 0;
    const bool nearEnd =
        value > view->maximum() - margin && m_window->offset() + m_window->rowCount() < m_window->sourceRows();
    if (!nearStart && !nearEnd)
        return;
    const int first = m_window->offset() + value;
    centreWindowOn(first);
    const QScopedValueRollback<bool> syncing(m_syncingBars, true);
    verticalScrollBar()->setValue(first - m_window->offset());
    updateTableBar();
}

void DBGrid::onTableBarMoved(int value)
{
    if (m_syncingBars || !m_model)
        return;
    const int page = verticalScrollBar()->pageStep();
    if (value < m_window->offset() || value + page > m_window->offset() + m_window->rowCount())
        centreWindowOn(value);
    const QScopedValueRollback<bool> syncing(m_syncingBars, true);
    verticalScrollBar()->setValue(value - m_window->offset());
}

void DBGrid::updateTableBar()
{
    const QScrollBar* view = verticalScrollBar();
    if (!windowed() || !view->isVisible()) {
        m_tableBar->hide();
        return;
    }
    const QScopedValueRollback<bool> syncing(m_syncingBars, true);
    m_tableBar->setRange(0, std::max(0, m_window->sourceRows() - view->pageStep()));
    m_tableBar->setPageStep(view->pageStep());
    m_tableBar->setSingleStep(view->singleStep());
    m_tableBar->setValue(m_window->offset() + view->value());
    m_tableBar->setGeometry(QRect(view->mapTo(this, QPoint(0, 0)), view->size()));
    m_tableBar->show();
    m_tableBar->raise();
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            updateTableBar();
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace dataset
