#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QScrollBar;
class QTableView;

namespace dataset
{

class QueuedOnce;
class RowWindow;

// The scroll bar over every row of a model that a view shows through a window of them: it
// lies over the view's own bar, which scrolls through the window alone, and moves the window
// along when the user scrolls near its edge or drags the bar beyond it. centre(row) moves the
// window so that it holds that row of the model with room on either side. The view owns it and
// destroys it first.
class WindowScroller : public QObject
{
  public:
    WindowScroller(QTableView* view, RowWindow* window, std::function<void(int row)> centre);
    ~WindowScroller() override;

    QScrollBar* tableBar() const { return m_tableBar; }
    // The model is longer than the window.
    bool windowed() const;
    // Puts the bar where the view's is, over the whole model; hidden while the window holds it all.
    void update();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onViewScrolled();
    void onTableBarMoved(int value);
    void recentreIfNearTheEdge();

    QTableView* m_view;
    RowWindow* m_window;
    std::function<void(int)> m_centre;
    QScrollBar* m_tableBar;
    bool m_syncing = false;
    std::unique_ptr<QueuedOnce> m_recentre;
};

} // namespace dataset
