#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace dataset {

class Table;

// A field of the current row, found by name; assigning text sets it in the row being edited.
class Field {
public:
    Field(Table& table, int index) : m_table(&table), m_index(index) {}
    Field& operator=(const QString& value);
    QString asString() const;

private:
    Table* m_table;
    int m_index;
};

// A cursor over one SQL table reached through an alias.
class Table : public QObject {
    Q_OBJECT
public:
    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setDatabaseName(const QString& alias);
    void setTableName(const QString& tableName);
    void open();  // throws DatabaseError
    bool active() const;

    void First();
    void Next();
    void Last();
    bool Eof() const;
    void Insert();
    void Post();
    void Delete();
    Field FieldByName(const QString& name);

signals:
    void changed();
};

}  // namespace dataset
