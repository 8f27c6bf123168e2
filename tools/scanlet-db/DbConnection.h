/*
 * The constructor opens the connection and the destructor closes it, so it lives as long as the
 * object; copying is deleted so that one object does one close.
 */
#pragma once

#include "dataset/Alias.h"

#include <QSqlDatabase>

// The alias's database opened for one command and closed afterwards.
class DbConnection
{
  public:
    DbConnection(const dataset::AliasDefinition& alias, const QString& table, dataset::OpenMode mode)
        : m_db(dataset::openDatabase(alias, table, connectionName, mode))
    {
    }
    ~DbConnection() { dataset::closeConnection(m_db, connectionName); }
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

  private:
    // Opening and closing must use the same name, so both take it from here.
    static constexpr auto connectionName = "scanlet-db";
    QSqlDatabase m_db;
};
