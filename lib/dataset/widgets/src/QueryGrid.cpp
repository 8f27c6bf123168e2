/*
 * Shows a query's rows in a table view that sees them through a RowWindow, while a WindowScroller
 * moves that window and calls back into centreWindowOn(). A view row and a position among the
 * matches therefore differ by the window's offset, which tableRow() adds. Sorting, copying and
 * deleting are passed on as signals, whereas posting and cancelling an edited row go straight to
 * the query model.
 */
#include "dataset/QueryGrid.h"

#include "RowWindow.h"
#include "WindowScroller.h"

#include "dataset/QueryModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace dataset
{

namespace
{

constexpr int defaultRowsHeld = 100000;

} // namespace

QueryGrid::QueryGrid(QWidget* parent)
    : QTableView(parent), m_window(new RowWindow(defaultRowsHeld, this)),
      m_scroller(std::make_unique<WindowScroller>(this, m_window, [this](int row) { centreWindowOn(row); }))
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(16);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Setting the model gives the view a new selection model, so the connection to
    // selectionModel() has to come after it.
    setModel(m_window);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &QueryGrid::onHeaderClicked);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selectionModel()->hasSelection())
            m_allSelected = false;
    });
}

QueryGrid::~QueryGrid() = default;

QScrollBar* QueryGrid::tableScrollBar() const
{
    return m_scroller->tableBar();
}

void QueryGrid::setQueryModel(QueryModel* model)
{
    m_model = model;
    m_window->setSourceModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_allSelected = false; });
}

void QueryGrid::setRowsHeld(int rows)
{
    m_window->setMaxRows(rows);
}

int QueryGrid::tableRow(int viewRow) const
{
    return viewRow + m_window->offset();
}

QList<int> QueryGrid::selectedPositions() const
{
    QList<int> positions;
    // The rows come in no promised order, hence the sort below. With an offset of 1000, view rows
    // 7 and 3 come out as 1003 and 1007.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        positions << tableRow(index.row());
    std::sort(positions.begin(), positions.end());
    return positions;
}

void QueryGrid::onHeaderClicked(int section)
{
    // Worked out before m_sortColumn changes: a first click on column 2 sorts ascending, a second
    // descending, a third ascending again, and a click on column 3 then starts ascending.
    m_descending = section == m_sortColumn && !m_descending;
    m_sortColumn = section;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(section, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit sortRequested(section, m_descending);
}

void QueryGrid::mousePressEvent(QMouseEvent* event)
{
    m_allSelected = false;
    QTableView::mousePressEvent(event);
}

void QueryGrid::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        if (event->matches(QKeySequence::SelectAll)) {
            selectAll();
            // The view selects just the rows in the window, so the flag stands for the rest. It is
            // set after selectAll() and stays false when there are no matches.
            m_allSelected = m_window->sourceRows() > 0;
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            emit copyRequested();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            emit deleteRequested();
            return;
        }
        // While a cell editor is open this is skipped, and Escape goes to the base class instead.
        if (event->key() == Qt::Key_Escape && m_model && m_model->editedRow() >= 0) {
            m_model->cancel();
            return;
        }
        // Leaving the grid is the window's business, never a keyboard trap.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            event->ignore();
            return;
        }
    }
    const bool extending = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    QTableView::keyPressEvent(event);
    if (!extending)
        m_allSelected = false;
}

// Moving to another row posts the row edited, as the table's own grid does.
void QueryGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class commits an open cell editor, so it runs before the row is posted.
    QTableView::currentChanged(current, previous);
    // Both sides are positions among the matches, not view rows. Moving along the edited row posts
    // nothing; losing the current cell altogether does post.
    if (!m_model || m_model->editedRow() < 0 || (current.isValid() && tableRow(current.row()) == m_model->editedRow()))
        return;
    m_model->post(); // a refusal keeps the row's changes, and editFailed says why
}

void QueryGrid::centreWindowOn(int row)
{
    m_window->centreOn(row, verticalScrollBar()->pageStep());
    // Brings the scroll bar's range up to date at once, as WindowScroller sets its value right
    // after this returns.
    updateGeometries();
}

} // namespace dataset
