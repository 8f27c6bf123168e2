#pragma once

#include "dataset/DataSource.h"

#include <QPointer>
#include <QTableView>

#include <memory>

namespace dataset
{

class QueuedOnce;
class TableModel;

// The data-aware grid: shows the fields of its data source's table, lets the user edit them,
// and follows the table's current row both ways.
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

  private:
    void bind();
    void followTableNow();
    void onViewCurrentChanged(const QModelIndex& current);

    QPointer<DataSource> m_source;
    TableModel* m_model = nullptr;
    bool m_movingToTable = false; // the view's current row changes because the table's did
    std::unique_ptr<QueuedOnce> m_follow;
};

} // namespace dataset
