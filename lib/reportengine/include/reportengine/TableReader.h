#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/RowSource.h"
#include "reportengine/SelectionFormula.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

struct sqlite3_stmt;

namespace reportengine
{

// Reads a definition's rows through a connection of its own, forward only, so the program
// may hold the table open and the rows need not fit in memory. Every table and field name is
// checked against the real table before a query is built; values are bound parameters.
class TableReader final : public RowSource
{
  public:
    TableReader(const ReportDefinition& definition, const QList<Condition>& selection);
    ~TableReader() override;
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    qint64 rowCount() const override { return m_rowCount; }
    qint64 groupCount() const override { return m_groupCount; }
    bool next(Row& row) override;

  private:
    struct ConnectionName {
        QString name;
        ~ConnectionName();
    };

    [[noreturn]] void fail(const QString& detail) const;
    qint64 countOf(const QString& sql, const QList<QString>& values);
    bool prepareSqlite(const QString& sql, const QList<QString>& values);
    bool nextSqlite(Row& row);

    const ReportDefinition m_definition; // a copy: the caller may move its own on while rows are read
    ConnectionName m_connection;         // first, so the connection is removed after its users
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_query;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    // SQLite read directly: UTF-8 text, no variant per cell.
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
    bool m_inTransaction = false;
    qsizetype m_cellCount = 0;
    qsizetype m_groupIndex = -1;
    qint64 m_rowCount = 0;
    qint64 m_groupCount = 0;
};

} // namespace reportengine
