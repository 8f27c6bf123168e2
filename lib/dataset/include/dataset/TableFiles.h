// The files that hold a table, so that no program's output lands on them.
#pragma once

#include "dataset/Alias.h"

#include <QString>
#include <QStringList>

namespace dataset
{

// On SQLite: the table's database file, its write-ahead log, shared-memory index and rollback
// journal, each whether it is there or not. On PostgreSQL none: the server keeps its files.
QStringList tableFiles(const AliasDefinition& definition, const QString& tableFileName);

// Why a write to output would destroy the table of tableFileName under the definition, naming
// the table: output is one of its files, by name, through symbolic links, or as another name of
// the same file. Empty when it is none of them.
QString outputOntoTable(const QString& output, const AliasDefinition& definition, const QString& tableFileName);

// Throws DatabaseError with outputOntoTable()'s reason, if any. An alias that cannot be looked
// up points at no table to guard: the program's own use of it says what is wrong.
void refuseOutputOntoTable(const QString& output, const QString& alias, const QString& tableFileName);

} // namespace dataset
