#pragma once

#include <QString>
#include <QTextStream>

// scanlet-db backup FILE: a consistent copy of the alias's table in an SQLite file. Returns the
// exit status; throws the database layer's errors.
int backupCommand(const QString& alias, const QString& tableFile, const QString& file, QTextStream& out);

// scanlet-db restore FILE: the rows of a backup replace the table's, in one transaction, after
// the user says yes on standard input (or with yes already given). Returns the exit status;
// throws the database layer's errors, after which the table is as it was.
int restoreCommand(const QString& alias, const QString& tableFile, const QString& file, bool yes, QTextStream& out,
                   QTextStream& err);
