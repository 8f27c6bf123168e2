#pragma once

// A barcode table of a given size in a temporary XDG tree, for the benchmarks.

#include "dataset/Alias.h"
#include "dataset/Sql.h"
#include "scanlet/ScanletAliases.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace bench
{

inline void pointXdgAt(const QString& root)
{
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
}

// Creates $XDG_DATA_HOME/scanlet/output.db holding rows barcode rows; returns its path.
inline QString createBarcodeTable(int rows)
{
    scanlet::useScanletAliases();
    const dataset::AliasDefinition alias = dataset::findAlias(scanlet::aliasName);
    const QString table = dataset::sqlTableName(scanlet::tableFile);
    {
        QSqlDatabase db =
            dataset::openDatabase(alias, scanlet::tableFile, "bench.setup", dataset::OpenMode::CreateStore);
        dataset::createTextTable(db, table, scanlet::barcodeFields());
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO " + dataset::quoteIdentifier(table) + " VALUES (?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            insert.bindValue(0, QString("%1").arg(4006381333931LL + i));
            insert.bindValue(1, "EAN-13");
            insert.bindValue(
                2, QString("18/12/2026 10:%1:%2").arg(i / 60 % 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')));
            if (!insert.exec()) {
                std::fprintf(stderr, "cannot fill the table\n");
                std::exit(1);
            }
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase("bench.setup");
    return alias.folder + '/' + scanlet::tableFile;
}

} // namespace bench
