#pragma once

// A barcode table for one test: SQLite in a temporary XDG tree, or, in the PostgreSQL build of
// a suite, the server named by SCANLET_TEST_PGHOST/PGPORT/PGUSER/PGDATABASE.

#include "dataset/Alias.h"
#include "dataset/Sql.h"
#include "scanlet/ScanletAliases.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>

namespace testsupport
{

inline const QStringList barcodeFields = scanlet::barcodeFields();

#ifdef DATASET_TEST_POSTGRES
// A constant rather than a macro at each use, so both backends' branches are compiled in either
// build.
inline constexpr bool onPostgres = true;
#else
inline constexpr bool onPostgres = false;
#endif

class DatasetFixture
{
  public:
    // Distinguishes this connection from those the code under test opens, so closing it leaves
    // theirs alone.
    static constexpr auto connectionName = "test.fixture";

    ~DatasetFixture() { closeConnection(); }

    static bool postgresAvailable() { return qEnvironmentVariableIsSet("SCANLET_TEST_PGHOST"); }

    // Fresh XDG folders; the alias "scanlet" points at the backend; the table is empty (or
    // absent when createTable is false).
    void reset(bool createTable = true)
    {
        // An exception from the database layer becomes a failure of the current test with its
        // message, instead of escaping from init.
        try {
            recreate(createTable);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
    }

    void recreate(bool createTable)
    {
        closeConnection();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", (m_dir->path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir->path() + "/data").toUtf8());
        scanlet::useScanletAliases();
        m_alias = dataset::findAlias(scanlet::aliasName);
        if (onPostgres) {
            m_alias.driver = dataset::AliasDefinition::Driver::PostgreSQL;
            m_alias.host = qEnvironmentVariable("SCANLET_TEST_PGHOST");
            m_alias.port = qEnvironmentVariableIntValue("SCANLET_TEST_PGPORT");
            m_alias.user = qEnvironmentVariable("SCANLET_TEST_PGUSER");
            m_alias.database = qEnvironmentVariable("SCANLET_TEST_PGDATABASE");
        }
        m_alias.busyTimeoutMs = 300;
        dataset::defineAlias(m_alias);
        QSqlDatabase db = dataset::openDatabase(m_alias, "output.db", connectionName, dataset::OpenMode::CreateStore);
        dataset::execute(db, "DROP TABLE IF EXISTS output", {}, "drop");
        dataset::execute(db, "DROP TABLE IF EXISTS downloads", {}, "drop the history");
        // A catalogue another suite left on a shared server would name this one's barcodes.
        dataset::execute(db, "DROP TABLE IF EXISTS catalogue", {}, "drop");
        if (createTable)
            dataset::createTextTable(db, "output", barcodeFields);
    }

    void closeConnection()
    {
        // Makes repeated calls harmless: test bodies, cleanup, recreate and the destructor all
        // close without knowing whether a connection is open.
        if (QSqlDatabase::contains(connectionName)) {
            // The false keeps Qt from opening a closed connection just to close it. The temporary
            // handle ends with this statement, before removeDatabase, which must find no handle in
            // use.
            QSqlDatabase::database(connectionName, false).close();
            QSqlDatabase::removeDatabase(connectionName);
        }
    }

    QSqlDatabase db() const
    {
        // Reuses the open connection; after closeConnection the next call opens a new one. Callers
        // should not keep the returned handle across a close.
        if (QSqlDatabase::contains(connectionName))
            return QSqlDatabase::database(connectionName);
        return dataset::openDatabase(m_alias, "output.db", connectionName, dataset::OpenMode::ExistingTable);
    }

    // The table's file in the SQLite build; on PostgreSQL the rows are not stored there.
    QString tablePath() const { return m_alias.folder + "/output.db"; }
    const dataset::AliasDefinition& alias() const { return m_alias; }

    // Rows whose values are "<prefix><n>", "EAN-13", "ts<n>" for n in [0, count).
    void addNumberedRows(int count, const QString& prefix = "code")
    {
        QList<QStringList> rows;
        for (int i = 0; i < count; ++i)
            rows << QStringList{prefix + QString::number(i), "EAN-13", "ts" + QString::number(i)};
        addRows(rows);
    }

    void addRows(const QList<QStringList>& rows)
    {
        // The transaction, the inserts and the commit all go through this one handle. A single
        // commit also keeps large fills, such as 40000 rows, quick.
        QSqlDatabase connection = db();
        QVERIFY(connection.transaction());
        QSqlQuery insert(connection);
        QVERIFY(insert.prepare(
            "INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") VALUES (?, ?, ?)"));
        for (const QStringList& row : rows) {
            // A row with fewer than three values gets null strings for the rest, and values beyond
            // the third are ignored.
            for (int i = 0; i < 3; ++i)
                insert.bindValue(i, row.value(i));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QVERIFY(connection.commit());
    }

    // Makes the table refuse a row with this barcode, as a constraint does: a trigger on SQLite,
    // a check on PostgreSQL.
    void refuseBarcode(const QString& barcode)
    {
        // The value becomes part of a schema statement, which takes no bound parameters, so quotes
        // are doubled: a'b becomes 'a''b'.
        const QString quoted = "'" + QString(barcode).replace("'", "''") + "'";
        // Other barcodes still go in. A null barcode passes on both backends, since comparing it
        // gives null, which neither fires the trigger nor fails the check.
        dataset::execute(db(),
                         onPostgres
                             ? "ALTER TABLE output ADD CONSTRAINT refuse CHECK (\"Barcode number\" <> " + quoted + ")"
                             : "CREATE TRIGGER refuse BEFORE INSERT ON output WHEN NEW.\"Barcode number\" = " + quoted +
                                   " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         {}, "refuse a barcode");
    }

    QList<QStringList> rows() const
    {
        QList<QStringList> result;
        QSqlQuery query(db());
        // Sorting by the key gives the order of insertion, which tests compare against; without it
        // the database may return rows in any order.
        const QString key = onPostgres ? "id" : "rowid";
        // A failed query is only logged and gives an empty list, so a test that expects no rows
        // should look at the warnings too.
        if (!query.exec("SELECT \"Barcode number\", \"Barcode type\", \"Timestamp\" FROM output ORDER BY " + key))
            qWarning() << query.lastError().text();
        while (query.next())
            result << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
        return result;
    }

  private:
    // Held by pointer so that each reset can swap in a new folder. The destructor body closes the
    // connection before this member deletes the files.
    std::unique_ptr<QTemporaryDir> m_dir;
    dataset::AliasDefinition m_alias;
};

} // namespace testsupport

// In the PostgreSQL build of a suite, skips it when no server was started for the tests.
#define SKIP_WITHOUT_BACKEND()                                                                                         \
    do {                                                                                                               \
        if (testsupport::onPostgres && !testsupport::DatasetFixture::postgresAvailable())                              \
            QSKIP("No PostgreSQL server for the tests (SCANLET_TEST_PGHOST unset; scripts/test.sh starts one)");       \
    } while (false)
