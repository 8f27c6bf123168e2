#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/RowSource.h"
#include "reportengine/SelectionFormula.h"

#include <QHash>
#include <QSqlDatabase>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace reportengine
{

class ComputedRows;
class LocationCounts;
class StockTake;

struct ReportQuery;

// A definition's rows as one state of their table. A connection of its own holds one read
// transaction (repeatable read on PostgreSQL) for the snapshot's whole life, so that the counts,
// every page read, and every read from the start (to print or export) see the same rows, whatever
// other programs write meanwhile. Every table and field name is checked against the real table
// before a query is built; values are bound parameters.
//
// Rows are read by their number in the report's order. A report that follows the table's own key
// within its groups (no "order", no aggregate) finds them from the key of every surveyStep-th row
// of each group, which one pass over the keys records, a slice at a time (indexMore()); any other
// report reads them by their number, which costs the database a sort for each read.
class ReportSnapshot
{
  public:
    // Opens the connection and begins the transaction. Throws ReportError.
    ReportSnapshot(const ReportDefinition& definition, const QList<Condition>& selection);
    ~ReportSnapshot();
    ReportSnapshot(const ReportSnapshot&) = delete;
    ReportSnapshot& operator=(const ReportSnapshot&) = delete;

    const ReportDefinition& definition() const { return m_definition; }

    // The groups in report order with their rows (one, valueless, for a report without groups;
    // none when there are no rows). Counted the first time any count is asked.
    struct Group {
        QString value;
        qint64 rows = 0;
    };
    const std::vector<Group>& groups() const;
    qint64 rowCount() const;
    qint64 groupCount() const { return qint64(groups().size()); }
    // The rows that an aggregate counted, for its total line: the table's rows that the selection keeps.
    qint64 countedRows() const;

    // Rows first, first + 1, ... (at most count of them) in report order. Throws ReportError.
    std::vector<Row> rows(qint64 first, qint64 count);
    // Records the keys of one more slice of the table; false once every key that reading by key
    // needs is known (at once for a report read by number). Throws ReportError.
    bool indexMore();

    // Every row from the start, read afresh within the transaction; its counts are the snapshot's.
    // It must not outlive the snapshot.
    std::unique_ptr<RowSource> everyRow();

    static constexpr int surveyStep = 1024;
    static constexpr int indexSlice = 16384;

  private:
    class Statement;
    class Stream;
    struct GroupIndex {
        std::vector<QVariant> marks; // the key of the group's row 0, surveyStep, 2 surveyStep ...
        qint64 seen = 0;
    };

    [[noreturn]] void fail(const QString& detail) const;
    std::vector<Group> countGroups() const;
    std::vector<Group> countAndIndex() const;
    void checkNoStream() const;
    // The rows' statement with more conditions and a tail (LIMIT ...); orderBy replaces the report's.
    QString rowsSql(const QStringList& conditions, const QString& tail, const QString& orderBy = {}) const;
    // Reads the index on until it holds the mark of the group's row, or the table ends.
    void indexUpTo(size_t group, qint64 row);
    std::vector<Row> read(const QString& sql, const QVariantList& extraValues);
    // The stock-take's catalogue, and for a variance its counts, read in the transaction.
    void readCatalogue() const;
    void countStock() const;
    void countScans(const QString& where) const;
    void countLocations() const;
    // Fills a row's stock values from its barcode and symbology.
    void completeRow(Row& row, const QString& barcode, const QString& symbology) const;
    bool isVariance() const { return m_definition.layout == Layout::Variance; }
    bool computes() const { return computedInMemory(m_definition); }
    Row computedRow(qint64 index) const;

    const ReportDefinition m_definition; // a copy: the caller may move its own on while rows are read
    struct ConnectionName {
        QString name;
        ~ConnectionName();
    };
    ConnectionName m_connection; // first, so the connection is removed after its users
    QSqlDatabase m_db;
    sqlite3* m_sqlite = nullptr; // SQLite is read directly: UTF-8 text, no variant per cell
    bool m_inTransaction = false;

    std::unique_ptr<const ReportQuery> m_sql; // the text of every statement, from the definition
    mutable std::unique_ptr<StockTake> m_stock;
    mutable std::unique_ptr<LocationCounts> m_locations;
    mutable const ComputedRows* m_computed = nullptr;
    mutable bool m_hasCatalogue = false;

    mutable std::optional<std::vector<Group>> m_groups;
    mutable std::vector<qint64> m_firstRows; // of each group
    mutable std::optional<qint64> m_counted;
    // Recorded with the count where one pass makes both.
    mutable std::vector<GroupIndex> m_index;
    mutable QHash<QString, size_t> m_groupNumbers;
    QVariant m_indexedTo; // the last key the index has seen
    mutable bool m_indexed = false;
    int m_streams = 0; // reads from the start under way
};

} // namespace reportengine
