#pragma once

#include <QString>
#include <QTextStream>

// Creates the indexes that searching and sorting by each field need, saying for each how long
// it took and how big it is. Throws DatabaseError.
int indexCommand(const QString& alias, const QString& tableFile, QTextStream& out);
