#pragma once

#include <QSqlError>
#include <QString>

namespace dataset
{

// Throws DatabaseError: what failed, the engine's own words, and what the user can do about it.
[[noreturn]] void throwSqlError(const QString& what, const QSqlError& error);

// Throws DatabaseError with the text; every failure of the layer leaves through here.
[[noreturn]] void fail(const QString& text);

} // namespace dataset
