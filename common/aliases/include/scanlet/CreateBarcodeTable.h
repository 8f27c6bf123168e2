#pragma once

#include "scanlet/BarcodeTable.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QSqlDatabase>

namespace scanlet
{

// Creates the barcode table where the alias points, with its folder or file if need be, unless
// the table exists; an existing table is never touched. Returns whether it created it. Throws
// DatabaseError.
inline bool createBarcodeTable(const dataset::AliasDefinition& alias, const QString& tableFileName = tableFile)
{
    static constexpr auto connectionName = "scanlet.create-barcode-table";
    QSqlDatabase db = dataset::openDatabase(alias, tableFileName, connectionName, dataset::OpenMode::CreateStore);
    try {
        const bool created = dataset::createTextTable(db, dataset::sqlTableName(tableFileName), barcodeFields());
        dataset::closeConnection(db, connectionName);
        return created;
    } catch (...) {
        dataset::closeConnection(db, connectionName);
        throw;
    }
}

} // namespace scanlet
