// Placeholder bodies so the tool links while the database layer is being built.
#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"
#include "dataset/DatabaseError.h"
#include "dataset/Table.h"

namespace dataset {

// The value is dropped, and asString() gives a null text whatever was assigned.
Field& Field::operator=(const QString&) { return *this; }
QString Field::asString() const { return {}; }

Table::Table(QObject* parent) : QObject(parent) {}
Table::~Table() = default;
void Table::setDatabaseName(const QString&) {}
void Table::setTableName(const QString&) {}
void Table::open() {}
// Stays false even after open().
bool Table::active() const { return false; }
void Table::First() {}
void Table::Next() {}
void Table::Last() {}
// True from the start, so a loop that runs until Eof() ends before its first row.
bool Table::Eof() const { return true; }
void Table::Insert() {}
// Unlike the other calls of Table, which do nothing, this one throws, so code that saves a row
// must expect a DatabaseError.
void Table::Post() { throw DatabaseError("the database layer is not built yet"); }
void Table::Delete() {}
// Any name gives a field with index 0.
Field Table::FieldByName(const QString&) { return Field(*this, 0); }

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {}
void DBGrid::setDataSource(DataSource*) {}
DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {}
void DBNavigator::setDataSource(DataSource*) {}

}  // namespace dataset

#include "dataset/Alias.h"

#include <QSqlError>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dataset {

QString sqlTableName(const QString& tableFileName) { return QFileInfo(tableFileName).completeBaseName(); }

// The alias is ignored: every table is looked for in one "scanlet" folder under the user's data
// location.
QSqlDatabase openConnection(const QString&, const QString& tableFileName, const QString& connectionName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/scanlet";
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db.setDatabaseName(QDir(folder).filePath(tableFileName));
    // SQLite creates a missing file but not a missing folder, so without the folder this throws.
    if (!db.open())
        throw DatabaseError(db.lastError().text().toStdString());
    return db;
}

}  // namespace dataset
