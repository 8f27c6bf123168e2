#pragma once

#include <QSqlDatabase>
#include <QSqlError>

struct sqlite3;

namespace dataset
{

// SQLite's own handle of a Qt connection, for what Qt SQL does not offer (the online backup) or
// does slowly (binding many rows); null when the connection is not SQLite.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// The handle's last error as Qt tells one, with SQLite's extended code, so that throwSqlError
// gives its advice for a busy or read-only table.
QSqlError sqliteError(sqlite3* handle);

} // namespace dataset
