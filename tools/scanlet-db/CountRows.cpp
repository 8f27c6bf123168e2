/*
 * Counts a table's rows over a named connection that lives only for the call. Connection opens it,
 * and its destructor closes it on every way out, also when the query throws.
 */
#include "CountRows.h"

#include "dataset/DatabaseError.h"
#include "dataset/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

namespace
{

constexpr auto connectionName = "scanlet-db";

// Opens the alias's database for one command and closes it afterwards.
class Connection
{
  public:
    Connection(const dataset::AliasDefinition& alias, const QString& table, dataset::OpenMode mode)
        : m_db(dataset::openDatabase(alias, table, connectionName, mode))
    {
    }
    ~Connection() { dataset::closeConnection(m_db, connectionName); }
    // A copy would close the same named connection a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

  private:
    QSqlDatabase m_db;
};

} // namespace

qint64 countRows(const dataset::AliasDefinition& alias, const QString& tableFile)
{
    Connection connection(alias, tableFile, dataset::OpenMode::ExistingTable);
    // Declared after connection, so the query is destroyed first; Qt wants no query left on a
    // connection that is being removed.
    QSqlQuery count = dataset::execute(
        connection.db(), "SELECT COUNT(*) FROM " + dataset::quoteIdentifier(dataset::sqlTableName(tableFile)), {},
        "Cannot count the rows");
    if (!count.next())
        throw dataset::DatabaseError("Cannot count the rows: " + count.lastError().text());
    return count.value(0).toLongLong();
}
