#pragma once

#include "dataset/Alias.h"

#include <QString>

// How many rows the table holds, through a connection of its own. Throws DatabaseError.
qint64 countRows(const dataset::AliasDefinition& alias, const QString& tableFile);
