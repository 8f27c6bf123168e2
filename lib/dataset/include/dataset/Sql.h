#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace dataset
{

// A double-quoted SQL identifier; embedded quotes are doubled, so any field name is safe.
QString quoteIdentifier(const QString& name);

bool isPostgres(const QSqlDatabase& db);

// Does the connection hold a table of that name (in SQLite's main schema, or PostgreSQL's
// current schema)?
bool tableExists(const QSqlDatabase& db, const QString& sqlTable);

// Creates the table with the given text fields and a generated key, unless it exists.
// Returns whether it created it. Throws DatabaseError.
bool createTextTable(const QSqlDatabase& db, const QString& sqlTable, const QStringList& textFields);

// On PostgreSQL, waits (up to the session's lock_timeout) for and takes a lock named after the
// table that lasts until the transaction ends, so that writers who take it have their turns one
// after another; what one commits, the next one sees. SQLite's write lock already does that.
void holdTableTurn(const QSqlDatabase& db, const QString& sqlTable, const QString& what);

// Prepares and runs one statement with bound values; throws DatabaseError naming what failed.
QSqlQuery execute(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& what);

} // namespace dataset
