#pragma once

#include <QTableView>

namespace dataset {

class DataSource;

// The data-aware grid: shows the fields of its data source's table and follows its current row.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
};

}  // namespace dataset
