#pragma once

// The benchmarks' tables on the private PostgreSQL server that scripts/with-postgres.sh starts.

#include "BenchTable.h"

#include "dataset/Alias.h"
#include "scanlet/ScanletAliases.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench
{

// Whether the benchmark runs on PostgreSQL, as engineAndRows noted for it and its children.
inline bool onPostgres()
{
    return qEnvironmentVariable("BENCH_ENGINE") == "postgres";
}

// Reads the arguments sqlite|postgres [ROWS] (10,000,000 rows unless given) and notes the
// engine; ends the benchmark with its usage on anything else.
inline qint64 engineAndRows(int argc, char** argv)
{
    if (argc < 2 || (std::string(argv[1]) != "sqlite" && std::string(argv[1]) != "postgres")) {
        std::fprintf(stderr, "usage: %s sqlite|postgres [ROWS]\n", argv[0]);
        std::exit(2);
    }
    qputenv("BENCH_ENGINE", argv[1]);
    return argc > 2 ? std::atoll(argv[2]) : 10000000;
}

// Creates the database unless the server has it, and points the barcode table's alias at it.
inline void usePostgresDatabase(const QString& database)
{
    {
        QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", "bench.server");
        server.setHostName(qEnvironmentVariable("SCANLET_TEST_PGHOST"));
        server.setPort(qEnvironmentVariableIntValue("SCANLET_TEST_PGPORT"));
        server.setUserName(qEnvironmentVariable("SCANLET_TEST_PGUSER"));
        server.setDatabaseName("postgres");
        if (!server.open()) {
            std::fprintf(stderr, "cannot reach the PostgreSQL server: run under scripts/with-postgres.sh\n");
            std::exit(1);
        }
        {
            QSqlQuery exists(server);
            exists.exec("SELECT 1 FROM pg_database WHERE datname = '" + database + "'");
            if (!exists.next())
                runOrExit(server, "CREATE DATABASE " + database);
        }
        server.close();
    }
    QSqlDatabase::removeDatabase("bench.server");
    dataset::AliasDefinition alias = dataset::findAlias(scanlet::aliasName);
    alias.driver = dataset::AliasDefinition::Driver::PostgreSQL;
    alias.host = qEnvironmentVariable("SCANLET_TEST_PGHOST");
    alias.port = qEnvironmentVariableIntValue("SCANLET_TEST_PGPORT");
    alias.user = qEnvironmentVariable("SCANLET_TEST_PGUSER");
    alias.database = database;
    dataset::defineAlias(alias);
}

} // namespace bench
