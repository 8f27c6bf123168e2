#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace dataset
{

// Throws DatabaseError: what failed, the engine's own words, and what the user can do about it;
// for a write refused on a connection that opened read-only, why it did. db is the connection
// the error came from; only an error of SQLite's (its own handle, or opening a file) may leave it out.
[[noreturn]] void throwSqlError(const QString& what, const QSqlError& error, const QSqlDatabase& db = {});

// Why the connection opened read-only, or empty when it did not (Connection.cpp).
QString readOnlyNote(const QSqlDatabase& db);

// Throws DatabaseError with the text; every failure of the layer leaves through here.
[[noreturn]] void fail(const QString& text);

} // namespace dataset
