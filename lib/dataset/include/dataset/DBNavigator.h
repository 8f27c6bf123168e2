#pragma once

#include <QWidget>

namespace dataset {

class DataSource;

// The data navigator's standard buttons over its data source's table.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
};

}  // namespace dataset
