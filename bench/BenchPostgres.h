#pragma once

// The benchmarks' tables on the private PostgreSQL server that scripts/with-postgres.sh starts.

#include "BenchTable.h"

#include "dataset/Alias.h"
#include "scanlet/ScanletAliases.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

namespace bench
{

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
