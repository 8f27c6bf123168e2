#pragma once

#include <QSqlDatabase>
#include <QString>

namespace dataset {

// The SQL table that a table file name stands for: "output.db" holds the table "output".
QString sqlTableName(const QString& tableFileName);

// Opens a connection of its own, named connectionName, to where alias points, ready to reach
// the table of tableFileName. Throws DatabaseError saying what is missing and how to mend it.
QSqlDatabase openConnection(const QString& alias, const QString& tableFileName, const QString& connectionName);

}  // namespace dataset
