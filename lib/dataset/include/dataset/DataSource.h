#pragma once

#include "dataset/Table.h"

#include <QObject>
#include <QPointer>

namespace dataset
{

// Links data-aware controls to a table.
class DataSource : public QObject
{
    Q_OBJECT
  public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    void setDataSet(Table* table);
    Table* dataSet() const;

  signals:
    void dataSetChanged();

  private:
    QPointer<Table> m_table;
};

} // namespace dataset
