#pragma once

#include <QTableView>

#include <memory>

class QScrollBar;

namespace dataset
{

class QueryModel;
class RowWindow;
class WindowScroller;

// A grid over a query's matches: any number of rows through a window of them that moves as the
// user scrolls, under a scroll bar over all of them. Clicking a header sorts by its column,
// ascending, then descending; equal values stay in key order. Rows are selected whole (Shift,
// Ctrl; Ctrl+A selects every match). One row at a time is edited: moving to another row posts
// it, Escape cancels it. Tab leaves the grid, as from any other control.
class QueryGrid : public QTableView
{
    Q_OBJECT
  public:
    explicit QueryGrid(QWidget* parent = nullptr);
    ~QueryGrid() override;

    void setQueryModel(QueryModel* model);
    QueryModel* queryModel() const { return m_model; }
    // Whether every match is selected (Ctrl+A), which the window may not hold.
    bool allSelected() const { return m_allSelected; }
    // The positions of the selected rows among the matches, in order (not meaningful while
    // allSelected()).
    QList<int> selectedPositions() const;
    int tableRow(int viewRow) const;
    QScrollBar* tableScrollBar() const;
    // The column the rows are sorted by (-1: the key) and its direction.
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }
    void setRowsHeld(int rows);

  signals:
    void sortRequested(int column, bool descending);
    void copyRequested();
    void deleteRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void onHeaderClicked(int section);
    void centreWindowOn(int row);

    QueryModel* m_model = nullptr;
    RowWindow* m_window;
    // Goes before the view does, so that no scroll bar of the dying view reaches it.
    std::unique_ptr<WindowScroller> m_scroller;
    bool m_allSelected = false;
    int m_sortColumn = -1;
    bool m_descending = false;
};

} // namespace dataset
