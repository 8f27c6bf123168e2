#pragma once

#include <QObject>

namespace dataset {

class Table;

// Links data-aware controls to a table.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    void setDataSet(Table* table) { m_table = table; }
    Table* dataSet() const { return m_table; }

private:
    Table* m_table = nullptr;
};

}  // namespace dataset
