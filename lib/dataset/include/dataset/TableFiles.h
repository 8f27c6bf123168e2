// The files that hold a table, so that no program's output lands on them.
#pragma once

#include <QString>

namespace dataset
{

// Throws DatabaseError, naming the table, when a write to output would destroy the table of
// tableFileName under alias or under the default alias (a program's own, that others must not
// write over either): output is one of the table's files (on SQLite its database file, -wal,
// -shm or -journal, whether there or not), by name, through symbolic links, or as another name
// of the same file. A PostgreSQL table has no files here. An alias that cannot be looked up
// points at no table to guard: the program's own use of it says what is wrong.
void refuseOutputOntoTable(const QString& output, const QString& alias, const QString& tableFileName);

} // namespace dataset
