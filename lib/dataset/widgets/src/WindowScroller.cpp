/*
 * Lays a scroll bar for the whole table over the view's own, which counts just the rows in the
 * window, and keeps the two in step. Scrolling the view updates the table's bar and queues a check
 * that moves the window near its edges; moving the table's bar scrolls the view, after moving the
 * window if need be. The moving itself is left to the m_centre callback. m_syncing marks values
 * set from here, so that neither bar's handler answers the other.
 */
#include "WindowScroller.h"

#include "QueuedOnce.h"
#include "RowWindow.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>

namespace dataset
{

WindowScroller::WindowScroller(QTableView* view, RowWindow* window, std::function<void(int row)> centre)
    : m_view(view), m_window(window), m_centre(std::move(centre)), m_tableBar(new QScrollBar(Qt::Vertical, view)),
      m_recentre(std::make_unique<QueuedOnce>(this, [this] { recentreIfNearTheEdge(); }))
{
    m_tableBar->hide();
    m_tableBar->setAccessibleName("Rows");
    QScrollBar* bar = view->verticalScrollBar();
    bar->installEventFilter(this);
    connect(bar, &QScrollBar::valueChanged, this, &WindowScroller::onViewScrolled);
    connect(bar, &QScrollBar::rangeChanged, this, &WindowScroller::update);
    connect(m_tableBar, &QScrollBar::valueChanged, this, &WindowScroller::onTableBarMoved);
    connect(window, &QAbstractItemModel::modelReset, this, &WindowScroller::update);
    connect(window, &QAbstractItemModel::rowsInserted, this, &WindowScroller::update);
    connect(window, &QAbstractItemModel::rowsRemoved, this, &WindowScroller::update);
}

WindowScroller::~WindowScroller() = default;

bool WindowScroller::windowed() const
{
    return m_window->sourceRows() > m_window->rowCount();
}

void WindowScroller::onViewScrolled()
{
    if (m_syncing)
        return;
    update();
    // Moving the window resets the model, so it is queued rather than done in the middle of a
    // scroll.
    m_recentre->request();
}

// Scrolling near either end of the window moves it along, before the view runs out of rows.
void WindowScroller::recentreIfNearTheEdge()
{
    if (!m_window->sourceModel() || !windowed())
        return;
    QScrollBar* view = m_view->verticalScrollBar();
    const int margin = 2 * view->pageStep();
    const int value = view->value();
    // The offset test stops the window being reset again and again at the table's start, where
    // there is nothing more to fetch; nearEnd has its counterpart.
    const bool nearStart = value < margin && m_window->offset() > 0;
    const bool nearEnd =
        value > view->maximum() - margin && m_window->offset() + m_window->rowCount() < m_window->sourceRows();
    if (!nearStart && !nearEnd)
        return;
    // The table row at the top of the view, noted before the offset changes so that the same row
    // can be put back there.
    const int first = m_window->offset() + value;
    m_centre(first);
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    view->setValue(first - m_window->offset());
    // Called by hand, as onViewScrolled() returns at once while m_syncing is set.
    update();
}

void WindowScroller::onTableBarMoved(int value)
{
    if (m_syncing || !m_window->sourceModel())
        return;
    QScrollBar* view = m_view->verticalScrollBar();
    const int page = view->pageStep();
    // With an offset of 1000, 100 rows and a page of 20, values 1000 to 1080 just scroll the view,
    // and 1081 moves the window.
    if (value < m_window->offset() || value + page > m_window->offset() + m_window->rowCount())
        m_centre(value);
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    view->setValue(value - m_window->offset());
}

void WindowScroller::update()
{
    const QScrollBar* view = m_view->verticalScrollBar();
    if (!windowed() || !view->isVisible()) {
        m_tableBar->hide();
        return;
    }
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    // The range goes before the value, which a scroll bar clamps to it. Ten million rows and a
    // page of 30 give a maximum of 9999970.
    m_tableBar->setRange(0, std::max(0, m_window->sourceRows() - view->pageStep()));
    m_tableBar->setPageStep(view->pageStep());
    m_tableBar->setSingleStep(view->singleStep());
    m_tableBar->setValue(m_window->offset() + view->value());
    m_tableBar->setGeometry(QRect(view->mapTo(m_view, QPoint(0, 0)), view->size()));
    m_tableBar->show();
    m_tableBar->raise();
}

bool WindowScroller::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_view->verticalScrollBar() &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide))
        update();
    // The event still reaches the view's bar; it is watched because no layout makes the table's
    // bar follow it.
    return QObject::eventFilter(watched, event);
}

} // namespace dataset
