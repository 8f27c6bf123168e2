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
// may hold the table open and the rows need not fit in memory; an aggregate is computed by the
// database in one GROUP BY and streamed the same way. Every table and field name is checked
// against the real table before a query is built; values are bound parameters. The counts are
// made only when asked, before the first row, in the same read transaction as the rows.
class TableReader final : public RowSource
{
  public:
    TableReader(const ReportDefinition& definition, const QList<Condition>& selection);
    ~TableReader() override;
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    qint64 rowCount() const override;
    qint64 groupCount() const override;
    bool next(Row& row) override;

  private:
    struct ConnectionName {
        QString name;
        ~ConnectionName();
    };

    [[noreturn]] void fail(const QString& detail) const;
    void count() const;
    qint64 countOf(const QString& sql) const;
    bool prepareSqlite(const QString& sql);
    void start();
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
    QList<QString> m_values;
    QString m_rowCountSql;
    QString m_groupCountSql; // empty: one group, if there are rows
    bool m_inTransaction = false;
    bool m_started = false;
    qsizetype m_cellCount = 0;
    qsizetype m_groupIndex = -1;
    qsizetype m_symbologyIndex = -1;
    mutable bool m_counted = false;
    mutable qint64 m_rowCount = 0;
    mutable qint64 m_groupCount = 0;
};

} // namespace reportengine
