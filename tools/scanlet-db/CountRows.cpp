/*
 * Counts a table's rows in one query, over a connection that closes with the function.
 */
#include "CountRows.h"

#include "DbConnection.h"

#include "dataset/DatabaseError.h"
#include "dataset/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

qint64 countRows(const dataset::AliasDefinition& alias, const QString& tableFile)
{
    DbConnection connection(alias, tableFile, dataset::OpenMode::ExistingTable);
    QSqlQuery count = dataset::execute(
        connection.db(), "SELECT COUNT(*) FROM " + dataset::quoteIdentifier(dataset::sqlTableName(tableFile)), {},
        "Cannot count the rows");
    // COUNT gives a row even for an empty table, so none means a failure, not 0.
    if (!count.next())
        throw dataset::DatabaseError("Cannot count the rows: " + count.lastError().text());
    return count.value(0).toLongLong();
}
