#pragma once

#include "dataset/Table.h"

#include <QObject>
#include <QPointer>

namespace dataset {

// Links data-aware controls to a table.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    void setDataSet(Table* table)
    {
        if (m_table == table)
            return;
        m_table = table;
        emit dataSetChanged();
    }
    Table* dataSet() const { return m_table; }

signals:
    void dataSetChanged();

private:
    QPointer<Table> m_table;
};

}  // namespace dataset
