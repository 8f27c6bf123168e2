#pragma once

#include "dataset/Alias.h"
#include "dataset/QuerySql.h"
#include "dataset/RowQuery.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dataset
{

// A row as a query reads it: where it stands in the query's order and its fields' values.
struct QueryRow {
    RowMark mark;
    QVector<QVariant> values;
};

// The exact number of rows a query matches and the mark of every step-th of them (positions 0,
// step, 2 step, ...), read in one transaction on SQLite.
struct QuerySurvey {
    qint64 count = 0;
    std::vector<RowMark> marks;
};

// Runs queries of rows (RowQuery) on one table, on a connection of its own, which belongs to the
// thread that made the reader. Pages are read by keyset from a row's mark, so any page of any
// sort costs an index range and at most offset rows skipped. Every member throws DatabaseError;
// one that is called off (cancel) throws it too.
class RowFilter;

class QueryReader
{
  public:
    QueryReader(const QString& alias, const QString& tableFileName);
    ~QueryReader();
    QueryReader(const QueryReader&) = delete;
    QueryReader& operator=(const QueryReader&) = delete;

    const QueryTarget& target() const { return m_target; }
    QString tableName() const { return m_target.table; }
    bool postgres() const { return m_target.postgres; }
    const QSqlDatabase& database() const { return m_db; }

    // The rows after skipping offset from `from` (its row included; null: from the start), in
    // the query's order; backwards, the rows before `from` (null: the end) counted back, also
    // returned in the query's order.
    QVector<QueryRow> rows(const RowQuery& query, const RowMark* from, int offset, int limit, bool backwards = false);
    // Every matching row in order, to each until it returns false; returns how many it was given.
    qint64 forEach(const RowQuery& query, const std::function<bool(const QueryRow&)>& each);
    QuerySurvey survey(const RowQuery& query, int step);
    qint64 count(const RowQuery& query);
    // A quick guess at count(): the key's span or the planner's row count for the whole table,
    // scaled by the share of matches among its first rows.
    qint64 estimate(const RowQuery& query);
    // The first rows of the query among those whose field starts with prefix, when at most
    // candidates rows do (through an index on the field); false when more do.
    bool prefixedRows(const RowQuery& query, const QString& field, const QString& prefix, int candidates, int limit,
                      QVector<QueryRow>& rows);

    // The field's distinct values, in order (missing ones left out), at most limit of them.
    QStringList distinctValues(const QString& field, int limit);

    // Equal as long as no other connection has written (as the table cursor asks it).
    QVariant dataVersion();

    // Each one transaction. update returns the rows it changed, the others the rows they deleted.
    int update(const QVariant& key, const QStringList& fields, const QVariantList& values);
    int remove(const QVector<QVariant>& keys);
    qint64 removeMatching(const RowQuery& query);

    // From any thread: the statement running now, and any until reset, fails at once.
    void cancel();
    void resetCancel();
    bool cancelled() const { return m_cancelled.load(); }

    // A PostgreSQL connection found lost is made again before the next operation; note tells of it.
    void onReconnected(std::function<void(const QString& note)> note) { m_onReconnected = std::move(note); }

    QString plan(const SqlCondition& sql); // the engine's query plan, for tests and benchmarks

  private:
    void readTarget();
    QString keyColumn() const; // as SQL
    void reconnectIfLost();
    void watchCancel();
    QSqlQuery run(const SqlCondition& sql, const char* what);
    QVariant scalar(const SqlCondition& sql, const char* what);
    [[noreturn]] void failCancelled() const;
    // Reads the segments of the order from `from` on; each row to each until it returns false.
    void walk(const QuerySql& sql, const RowFilter& filter, const RowMark* from, bool backwards, int limit,
              bool marksOnly, const std::function<bool(QSqlQuery&)>& each);
    bool walkFiltered(const QuerySql& sql, const RowFilter& filter, const RowMark* from, bool backwards,
                      bool nullSegment, int& left, const std::function<bool(QSqlQuery&)>& each);

    QString m_connectionName;
    AliasDefinition m_definition;
    QString m_tableFileName;
    QSqlDatabase m_db;
    QueryTarget m_target;
    std::function<void(const QString&)> m_onReconnected;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex; // guards the PostgreSQL canceller against a reconnection
    void* m_pgCancel = nullptr;
};

} // namespace dataset
