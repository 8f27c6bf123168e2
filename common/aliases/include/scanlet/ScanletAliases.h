#pragma once

// For the programs that use the database layer: Scanlet's alias registry.

#include "scanlet/BarcodeTable.h"

#include "dataset/Alias.h"

namespace scanlet
{

// The command that creates a missing table, for messages.
inline QString createTableCommand(const QString& alias, const QString& tableFileName)
{
    QString command = "scanlet-db init";
    if (alias != aliasName)
        command += " --alias " + alias;
    if (tableFileName != tableFile)
        command += " --table " + tableFileName;
    return command;
}

// Aliases in $XDG_CONFIG_HOME/scanlet/aliases.ini; the alias scanlet needs no definition and is
// SQLite in $XDG_DATA_HOME/scanlet; messages name scanlet-db as the way to mend an alias or a table.
inline void useScanletAliases()
{
    dataset::setAliasRegistry({
        .folderName = "scanlet",
        .defaultAlias = aliasName,
        .aliasCommand = [](const QString& alias) { return "scanlet-db alias " + alias; },
        .createTableCommand = createTableCommand,
    });
}

} // namespace scanlet
