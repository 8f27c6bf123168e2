#pragma once

#include "dataset/DataSource.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class QScrollBar;

namespace dataset
{

class QueuedOnce;
class RowWindow;
class TableModel;
class WindowScroller;

// The data-aware grid: shows the fields of its data source's table, lets the user edit them,
// and follows the table's current row both ways. Its view holds at most rowsHeld() rows; a
// longer table is shown through a window of them that moves as the user scrolls, under a scroll
// bar that spans the whole table.
class DBGrid : public QTableView
{
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;
    void setDataSource(DataSource* source);
    TableModel* tableModel() const { return m_model; }
    // Hands what an open cell editor holds to the table, as leaving the cell would.
    void commitEdit();
    // 100,000 unless set: a few bytes each in the view, so tables of millions stay light.
    void setRowsHeld(int rows);
    int rowsHeld() const;
    // The table row that a row of the view stands for.
    int tableRow(int viewRow) const;
    // The scroll bar over the whole table, shown while the table is longer than the window.
    QScrollBar* tableScrollBar() const;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    void bind();
    void followTableNow();
    void onViewCurrentChanged(const QModelIndex& current);
    bool windowed() const;
    // Moves the window so that it holds the table row with room on either side.
    void centreWindowOn(int tableRow);

    QPointer<DataSource> m_source;
    TableModel* m_model = nullptr;
    RowWindow* m_window;
    // Goes before the view does, so that no scroll bar of the dying view reaches it.
    std::unique_ptr<WindowScroller> m_scroller;
    bool m_movingToTable = false; // the view's current row changes because the table's did
    std::unique_ptr<QueuedOnce> m_follow;
};

} // namespace dataset
