#include "dataset/Sql.h"

#include "SqlErrors.h"

#include <QSqlDriver>

namespace dataset
{

// Doubling the quotes inside keeps the name a single identifier: a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    QString doubled = name;
    doubled.replace('"', "\"\"");
    return '"' + doubled + '"';
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

QSqlQuery execute(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& what)
{
    QSqlQuery query(db);
    // Set before the statement runs; the driver then need not keep rows already passed, and
    // callers can read the result only once, from front to back.
    query.setForwardOnly(true);
    // Statements without values run directly: PostgreSQL cannot prepare some of them (SET).
    if (values.isEmpty()) {
        if (!query.exec(sql))
            throwSqlError(what, query.lastError(), db);
        return query;
    }
    if (!query.prepare(sql))
        throwSqlError(what, query.lastError(), db);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throwSqlError(what, query.lastError(), db);
    return query;
}

// The first key of the advisory locks this library takes, so that other programs' advisory locks
// on the same server do not meet them.
constexpr int turnLockSpace = 0x43534b50;

void holdTableTurn(const QSqlDatabase& db, const QString& sqlTable, const QString& what)
{
    if (!isPostgres(db))
        return;
    execute(db,
            "SELECT pg_advisory_xact_lock(" + QString::number(turnLockSpace) +
                ", hashtext(current_schema() || '.' || ?))",
            {sqlTable}, what);
}

bool tableExists(const QSqlDatabase& db, const QString& sqlTable)
{
    const QString sql =
        isPostgres(db)
            ? "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?"
            : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";
    QSqlQuery query = execute(db, sql, {sqlTable}, "Cannot look for the table " + sqlTable);
    return query.next();
}

bool createTextTable(const QSqlDatabase& db, const QString& sqlTable, const QStringList& textFields)
{
    if (tableExists(db, sqlTable))
        return false;
    // SQLite keys rows by its rowid; PostgreSQL needs a key column of its own.
    QStringList columns;
    if (isPostgres(db))
        columns << "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    for (const QString& field : textFields)
        columns << quoteIdentifier(field) + " TEXT";
    // IF NOT EXISTS keeps this from failing when another program creates the table after the look
    // above. An existing table is left as it is, whatever its fields.
    execute(db, "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(sqlTable) + " (" + columns.join(", ") + ")", {},
            "Cannot create the table " + sqlTable);
    return true;
}

} // namespace dataset
