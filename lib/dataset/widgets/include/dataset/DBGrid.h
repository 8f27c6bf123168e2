#pragma once

#include "dataset/DataSource.h"

#include <QPointer>
#include <QTableView>

namespace dataset
{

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
    DataSource* dataSource() const { return m_source; }
    TableModel* tableModel() const { return m_model; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void bind();
    void followTable();
    void followTableNow();
    void onViewCurrentChanged(const QModelIndex& current);

    QPointer<DataSource> m_source;
    TableModel* m_model = nullptr;
    bool m_following = false;
    bool m_followQueued = false;
};

} // namespace dataset
