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
#include <exception>

namespace bench
{

// Runs sql, or ends the benchmark saying why it failed.
inline void runOrExit(const QSqlDatabase& db, const QString& sql)
{
    try {
        dataset::execute(db, sql, {}, "The benchmark's table");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(1);
    }
}

// Makes the barcode table of db anew, filled by fillSql unless it is empty, and on PostgreSQL
// analysed as autovacuum leaves a table that has stood a while.
inline void refillBarcodeTable(const QSqlDatabase& db, bool postgres, const QString& fillSql)
{
    if (postgres)
        runOrExit(db, "SET client_min_messages = warning");
    runOrExit(db, "DROP TABLE IF EXISTS output");
    dataset::createTextTable(db, "output", scanlet::barcodeFields());
    if (!fillSql.isEmpty())
        runOrExit(db, fillSql);
    if (postgres)
        runOrExit(db, "VACUUM ANALYZE output");
}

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
        // The inner scope ends the handle and its query before removeDatabase, since Qt wants the
        // connection unused by then.
        QSqlDatabase db =
            dataset::openDatabase(alias, scanlet::tableFile, "bench.setup", dataset::OpenMode::CreateStore);
        dataset::createTextTable(db, table, scanlet::barcodeFields());
        // One transaction around the loop commits once, instead of once a row.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO " + dataset::quoteIdentifier(table) + " VALUES (?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            insert.bindValue(0, QString("%1").arg(4006381333931LL + i));
            insert.bindValue(1, "EAN-13");
            // Row 3725 gets 10:02:05: 3725 / 60 is 62, which wraps to minute 2. The stamps repeat
            // after 3600 rows.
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

// The statement that fills the empty barcode table with rows rows made by the engine itself, far
// faster than posting them: 13-digit barcodes, four symbologies in turn, time stamps as text.
inline QString generatedRowsSql(bool postgres, qint64 rows)
{
    // Row 5 gets 5 % 4 = 1, EAN-13 on both engines: PostgreSQL arrays count from 1, hence the + 1.
    const QString fill = postgres
                             ? QString("INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") "
                                       "SELECT (4006381333931 + i)::text, (ARRAY['Code 128', 'EAN-13', 'EAN-8', "
                                       "'UPC-A'])[i % 4 + 1], '18/12/2026 10:' || lpad((i / 60 % 60)::text, 2, "
                                       "'0') || ':' || lpad((i % 60)::text, 2, '0') FROM generate_series(0, %1) i")
                             : QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO output SELECT printf('%d', 4006381333931 + i), CASE i % 4 WHEN "
                                       "0 THEN 'Code 128' WHEN 1 THEN 'EAN-13' WHEN 2 THEN 'EAN-8' ELSE 'UPC-A' "
                                       "END, printf('18/12/2026 10:%02d:%02d', i / 60 % 60, i % 60) FROM n");
    // Numbering starts at 0, so 1000 rows end at 999. The SQLite text yields row 0 before it tests
    // the limit, so callers skip it for an empty table. arg fills the lowest marker, %1, and
    // leaves printf's %02d alone.
    return fill.arg(rows - 1);
}

// Like createBarcodeTable, with the rows made by SQLite itself.
inline QString createGeneratedBarcodeTable(qint64 rows)
{
    const QString file = createBarcodeTable(0);
    if (rows > 0) {
        {
            QSqlDatabase db = dataset::openDatabase(dataset::findAlias(scanlet::aliasName), scanlet::tableFile,
                                                    "bench.fill", dataset::OpenMode::ExistingTable);
            QSqlQuery fill(db);
            if (!fill.exec(generatedRowsSql(false, rows))) {
                std::fprintf(stderr, "cannot fill the table\n");
                std::exit(1);
            }
        }
        QSqlDatabase::removeDatabase("bench.fill");
    }
    return file;
}

} // namespace bench
