/*
 * Runs one report's query over one table, on a connection and in a transaction of its own, and
 * hands out its rows by page or as a stream. The constructor opens the connection and builds the
 * SQL. Counting waits until groups() is first asked; it fills the row totals and first-row offsets
 * that rowCount() and rows() work from. A report worked out in memory is counted there as well,
 * and its rows then come from m_computed instead of the database. SQL rows pass through Statement,
 * which hides whether SQLite's own interface or Qt is reading.
 */
#include "reportengine/ReportSnapshot.h"

#include "Fail.h"
#include "reportengine/LocationCounts.h"
#include "reportengine/StockTake.h"

#include "ReportQuery.h"
#include "ScanTally.h"
#include "barcodes/CatalogueFields.h"
#include "barcodes/CheckDigit.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"
#include "dataset/SqliteHandle.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <sqlite3.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace reportengine
{
namespace
{

// Qt keeps connections in one registry for the whole process, and adding a name again replaces the
// connection that held it, so each snapshot needs a name of its own.
QString nextConnectionName()
{
    // Atomic, so that snapshots made on different threads cannot draw the same number; the first
    // name is reportengine-1.
    static std::atomic<int> counter{0};
    return QStringLiteral("reportengine-%1").arg(++counter);
}

#if defined(__x86_64__) || defined(__i386__)
// The attribute lets this one function use an AVX instruction in a build for plainer CPUs. It must
// be called only after the CPU check, since a CPU without AVX stops on an illegal instruction.
__attribute__((target("avx"))) void zeroUpperVectorHalves()
{
    _mm256_zeroupper();
}
#endif

// On a CPU with AVX-512, glibc's memcpy and memmove leave the upper halves of the vector
// registers in use, and SQLite's code, built for SSE, then runs much slower after them: the
// count report's GROUP BY took 30 to 50% longer. Cleared before each step, for one instruction.
void clearVectorState()
{
#if defined(__x86_64__) || defined(__i386__)
    // Static, so the CPU is asked once and each later step only tests the flag.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zeroUpperVectorHalves();
#endif
}

} // namespace

// One statement with its values bound, stepped a row at a time: through SQLite's own interface
// where the connection is SQLite's, else through Qt.
class ReportSnapshot::Statement
{
  public:
    // Values are bound by position, so their order must be that of the question marks in sql: the
    // selection's first, then those of any added conditions, then LIMIT and OFFSET. Through Qt the
    // query runs here; through SQLite it runs at the first step().
    Statement(const ReportSnapshot& snapshot, const QString& sql, const QVariantList& values) : m_snapshot(snapshot)
    {
        if (sqlite3* db = snapshot.m_sqlite) {
            sqlite3_stmt* statement = nullptr;
            const int prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
            // Owned before the result is looked at, so a throw from here on still finalizes the
            // statement.
            m_statement.reset(statement);
            if (prepared != SQLITE_OK)
                snapshot.fail(QString::fromUtf8(sqlite3_errmsg(db)));
            // SQLite numbers parameters from 1, hence the increment before use. Integers are bound
            // as integers, so that they compare as numbers with integer keys; every other type is
            // bound as its text.
            int index = 0;
            for (const QVariant& value : values) {
                const int bound = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
                                      ? sqlite3_bind_int64(m_statement.get(), ++index, value.toLongLong())
                                      : bindText(++index, value.toString());
                if (bound != SQLITE_OK)
                    snapshot.fail(QString::fromUtf8(sqlite3_errmsg(db)));
            }
            return;
        }
        m_query = std::make_unique<QSqlQuery>(snapshot.m_db);
        // Set before the query runs: Qt then need not keep the rows already passed, and
        // PostgreSQL's can arrive one at a time instead of all at once.
        m_query->setForwardOnly(true);
        if (!m_query->prepare(sql))
            snapshot.fail(m_query->lastError().text());
        for (const QVariant& value : values)
            m_query->addBindValue(value);
        if (!m_query->exec())
            snapshot.fail(m_query->lastError().text());
    }

    // True with a row ready to read, false at the end; a database error throws, so a broken read
    // is not taken for a short result.
    bool step()
    {
        if (m_statement) {
            clearVectorState();
            const int result = sqlite3_step(m_statement.get());
            if (result == SQLITE_DONE)
                return false;
            if (result != SQLITE_ROW)
                m_snapshot.fail(QString::fromUtf8(sqlite3_errmsg(m_snapshot.m_sqlite)));
            return true;
        }
        if (m_query->next())
            return true;
        // next() returns false both at the end and on an error; only lastError() tells the two
        // apart.
        if (m_query->lastError().isValid())
            m_snapshot.fail(m_query->lastError().text());
        return false;
    }

    QString text(int column) const
    {
        if (m_statement) {
            // The text is asked for before its length: the first call may convert the value to
            // UTF-8, and the length is then that of the converted bytes. Passing the length keeps
            // a text with a zero byte in it whole.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
            return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement.get(), column)) : QString();
        }
        return m_query->value(column).toString();
    }

    // The same into a string a row held before, whose room is reused: reading a row over the
    // last then allocates and frees nothing.
    void readText(int column, QString& into) const
    {
        const auto* bytes =
            m_statement ? reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column)) : nullptr;
        const int size = bytes ? sqlite3_column_bytes(m_statement.get(), column) : 0;
        // NULL, an empty text and whatever is read through Qt take the plain way.
        if (size == 0) {
            into = text(column);
            return;
        }
        // UTF-8 never has fewer bytes than UTF-16 has units, so the byte count is room enough: an
        // "é" is two bytes but one QChar. The second resize cuts the string to what was written.
        into.resize(size);
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QChar* end = decoder.appendToBuffer(into.data(), QByteArrayView(bytes, size));
        into.resize(end - into.constData());
    }

    // SQLite's own bytes of a text, valid until the next step.
    QByteArray utf8(int column) const
    {
        // For SQLite's connection only, as m_statement is null on any other. fromRawData copies
        // nothing, so a caller that keeps the bytes past the next step must copy them, as
        // countAndIndex() does.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
        return QByteArray::fromRawData(bytes ? bytes : "", bytes ? sqlite3_column_bytes(m_statement.get(), column) : 0);
    }

    // SQLite defines a column's type only until its value is converted, so ask this before text()
    // of the same column.
    bool isNull(int column) const
    {
        return m_statement ? sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL : m_query->isNull(column);
    }

    // A number as stored; SQLite's own text of a real would only be parsed back.
    double number(int column) const
    {
        if (m_statement) {
            const int type = sqlite3_column_type(m_statement.get(), column);
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                return sqlite3_column_double(m_statement.get(), column);
        }
        // Reached by text and NULL, and by every value read through Qt. A text of "2.5" gives 2.5;
        // NULL or a text that is no number gives 0.
        return value(column).toDouble();
    }

    // An integer stays an integer, so a key read here and bound again as a mark compares as the
    // column does. Other SQLite values come as text.
    QVariant value(int column) const
    {
        if (m_statement && sqlite3_column_type(m_statement.get(), column) == SQLITE_INTEGER)
            return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_statement.get(), column));
        return m_statement ? QVariant(text(column)) : m_query->value(column);
    }

    // Fills a row that may have held another before; each cell is written over. The symbology is
    // read ahead of the barcode step because completeRow() needs both.
    void readRow(Row& row) const
    {
        row.cells.resize(m_snapshot.m_sql->cellCount);
        for (qsizetype i = 0; i < m_snapshot.m_sql->cellCount; ++i)
            readText(int(i), row.cells[i]);
        if (m_snapshot.m_sql->groupIndex >= 0)
            row.group = text(int(m_snapshot.m_sql->groupIndex));
        if (m_snapshot.m_sql->symbologyIndex >= 0)
            row.symbology = text(int(m_snapshot.m_sql->symbologyIndex));
        if (m_snapshot.m_sql->barcodeIndex >= 0)
            m_snapshot.completeRow(row, text(int(m_snapshot.m_sql->barcodeIndex)), row.symbology);
    }

  private:
    int bindText(int index, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take a copy, needed because bytes is gone when this
        // returns and the statement is stepped later.
        return sqlite3_bind_text(m_statement.get(), index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    const ReportSnapshot& m_snapshot;
    // The constructor sets one of these two and leaves the other null; step() and the column
    // readers choose their way by m_statement.
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
    std::unique_ptr<QSqlQuery> m_query;
};

// Every row from the start, counted by the snapshot. The counts come first on a connection that
// holds one result at a time.
class ReportSnapshot::Stream final : public RowSource
{
  public:
    explicit Stream(ReportSnapshot& snapshot) : m_snapshot(snapshot) {}
    ~Stream() override
    {
        // A stream that was never read has raised no count, so it must not lower one.
        if (m_statement)
            --m_snapshot.m_streams;
    }
    qint64 rowCount() const override { return m_snapshot.rowCount(); }
    qint64 groupCount() const override { return m_snapshot.groupCount(); }
    bool next(Row& row) override
    {
        // The query starts at the first next(), not when the stream is made, which leaves room to
        // ask for the counts before it. The stream is counted only after the statement was made,
        // so a throw there leaves m_streams as it was.
        if (!m_statement) {
            m_statement = std::make_unique<Statement>(m_snapshot, m_snapshot.rowsSql({}, {}), m_snapshot.m_sql->values);
            ++m_snapshot.m_streams;
        }
        if (!m_statement->step())
            return false;
        m_statement->readRow(row);
        return true;
    }

  private:
    ReportSnapshot& m_snapshot;
    std::unique_ptr<Statement> m_statement;
};

// Being a member's destructor, this also runs when the snapshot's constructor throws part way, so
// a failed snapshot leaves no name in Qt's registry.
ReportSnapshot::ConnectionName::~ConnectionName()
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}

void ReportSnapshot::fail(const QString& detail) const
{
    // Qualified to reach the free function; the bare name would call this method again.
    reportengine::fail(QStringLiteral("The report \"%1\" cannot read the table \"%2\" of alias \"%3\": %4")
                           .arg(m_definition.name, m_definition.table, m_definition.alias, detail));
}

// The steps depend on each other: the table must exist before its fields and key are read, and
// these make the shape that the SQL is built against. Each failure leaves through fail(), which
// adds the names of report, table and alias.
ReportSnapshot::ReportSnapshot(const ReportDefinition& definition, const QList<Condition>& selection)
    : m_definition(definition), m_connection{nextConnectionName()}
{
    try {
        m_db = dataset::openConnection(definition.alias, definition.table, m_connection.name);
    } catch (const std::exception& e) {
        fail(QString::fromStdString(e.what()));
    }
    const QString table = dataset::sqlTableName(definition.table);
    bool exists = false;
    try {
        exists = dataset::tableExists(m_db, table);
    } catch (const std::exception& e) {
        fail(QString::fromStdString(e.what()));
    }
    if (!exists)
        fail(QStringLiteral("there is no table \"%1\" in the database.").arg(table));

    // A SQLite table without a primary key is ordered by its rowid. On another database such a
    // table has no key at all, and rows() then pages by offset.
    TableShape shape{table, {}, {}, m_db.driverName() == QLatin1String("QSQLITE"), dataset::isPostgres(m_db)};
    const QSqlRecord record = m_db.record(table);
    for (int i = 0; i < record.count(); ++i)
        shape.fields.append(record.fieldName(i));
    const QSqlIndex key = m_db.primaryIndex(table);
    for (int i = 0; i < key.count(); ++i)
        shape.key.append(key.fieldName(i));
    try {
        m_sql = std::make_unique<const ReportQuery>(buildReportQuery(definition, selection, shape));
    } catch (const ReportError& e) {
        // The message says which name the table lacks; fail() puts the report and the table before
        // it.
        fail(e.message());
    }

    // One transaction for every read, so that counts, pages and passes agree; PostgreSQL's
    // default isolation would give each statement a snapshot of its own.
    m_inTransaction = m_db.transaction();
    // PostgreSQL takes an isolation level only before the transaction's first query, so nothing
    // may be read between the two.
    if (m_inTransaction && dataset::isPostgres(m_db))
        QSqlQuery(m_db).exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    // Null when the connection is not SQLite's; from here on this pointer decides between the two
    // ways of reading and counting.
    m_sqlite = dataset::sqliteHandle(m_db);
    if (m_sqlite) {
        // A GROUP BY or ORDER BY sorts; SQLite may sort on helper threads, where cores are free
        // beside this reader and the writer. A refusal only leaves the sort on one thread.
        const QByteArray threads =
            "PRAGMA threads=" + QByteArray::number(std::clamp(QThread::idealThreadCount() - 2, 0, 8));
        // Two cores are left free and eight threads are the most asked for: 8 cores give 6, 2
        // cores give 0 and 16 give 8.
        sqlite3_exec(m_sqlite, threads.constData(), nullptr, nullptr, nullptr);
    }
    // Without a key there are no marks to record, so the index counts as finished and indexMore()
    // has nothing to do.
    m_indexed = m_sql->key.isEmpty();
    // A barcode in the select means that cells are completed while rows are read, so the catalogue
    // has to be there before the first row.
    if (m_sql->barcodeIndex >= 0)
        readCatalogue();
}

ReportSnapshot::~ReportSnapshot()
{
    if (m_inTransaction)
        m_db.rollback(); // nothing was written; this only ends the read
    // Closed and let go here because ConnectionName removes the connection afterwards, and Qt
    // wants no QSqlDatabase still holding it by then.
    m_db.close();
    m_db = QSqlDatabase();
}

// Added conditions follow the selection's, so their values must follow m_sql->values too. An empty
// orderBy means the report's own. A page by key reads: SELECT cells FROM table WHERE (selection)
// AND key >= ? ORDER BY key LIMIT ? OFFSET ?.
QString ReportSnapshot::rowsSql(const QStringList& conditions, const QString& tail, const QString& orderBy) const
{
    const QStringList where = m_sql->where + conditions;
    return QStringLiteral("SELECT ") + m_sql->select + m_sql->from +
           (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
           m_sql->groupBy + (orderBy.isEmpty() ? m_sql->orderBy : orderBy) + tail;
}

// A PostgreSQL connection streams one result at a time: another statement would cut it short.
void ReportSnapshot::checkNoStream() const
{
    // SQLite runs several statements side by side on one connection, so only the others are held
    // to this.
    if (m_streams > 0 && !m_sqlite)
        fail(QStringLiteral("the rows were counted or read while a read from the start was under way."));
}

// Counts once and keeps the result; later calls return it without touching the database. It also
// sets m_firstRows, and m_computed for a report worked out in memory, so other methods call it for
// these effects alone.
const std::vector<ReportSnapshot::Group>& ReportSnapshot::groups() const
{
    if (m_groups)
        return *m_groups;
    checkNoStream();
    std::vector<Group> groups;
    if (computes()) {
        if (isVariance())
            countStock();
        else
            countLocations();
        for (const ComputedRows::Group& group : m_computed->groups())
            groups.push_back({group.name, group.rows});
    } else {
        // With SQLite and a key, the pass that counts also records the marks; otherwise
        // indexMore() gathers them later, slice by slice.
        groups = m_sqlite && !m_sql->key.isEmpty() ? countAndIndex() : countGroups();
    }
    // Each group's first row is the sum of the groups before it: groups of 5, 3 and 4 rows start
    // at 0, 5 and 8. rows() searches this list and needs it ascending.
    qint64 first = 0;
    for (const Group& g : groups) {
        m_firstRows.push_back(first);
        first += g.rows;
    }
    m_groups = std::move(groups);
    return *m_groups;
}

std::vector<ReportSnapshot::Group> ReportSnapshot::countGroups() const
{
    const QString where = m_sql->where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_sql->where.join(" AND ");
    QString sql;
    // An aggregate's rows are its groupings, so the inner SELECT makes one row of each and the
    // outer one counts them: ten scans of three barcodes count as 3, not 10. Groups are ordered by
    // value because the report's ORDER BY starts with the group too.
    if (m_sql->groupBy.isEmpty())
        sql = QStringLiteral("SELECT %1, COUNT(*)%2%3")
                  .arg(m_sql->group.isEmpty() ? QStringLiteral("''") : m_sql->group, m_sql->from, where) +
              (m_sql->group.isEmpty() ? QString() : QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(m_sql->group));
    else
        sql = m_sql->group.isEmpty() ? QStringLiteral("SELECT '', COUNT(*) FROM (SELECT 1%1%2%3) AS s")
                                           .arg(m_sql->from, where, m_sql->groupBy)
                                     : QStringLiteral("SELECT g, COUNT(*) FROM (SELECT %1 AS g%2%3%4) AS s "
                                                      "GROUP BY g ORDER BY g")
                                           .arg(m_sql->group, m_sql->from, where, m_sql->groupBy);
    std::vector<Group> groups;
    Statement statement(*this, sql, m_sql->values);
    while (statement.step()) {
        const qint64 rows = statement.value(1).toLongLong();
        // Without a GROUP BY, COUNT(*) gives a row even when nothing matches; dropping its zero
        // leaves no groups, and rowCount() is then 0.
        if (rows > 0)
            groups.push_back({statement.text(0), rows});
    }
    return groups;
}

// On SQLite one pass over the keys counts the groups and records the marks, faster than the
// database's GROUP BY (a sort). Its order of groups is the bytes' order of their UTF-8, as
// SQLite's own for a computed value.
std::vector<ReportSnapshot::Group> ReportSnapshot::countAndIndex() const
{
    // Read in key order, so that each group's marks ascend and the n-th mark is the key of its row
    // n * surveyStep.
    const QString sql =
        QStringLiteral("SELECT %1, %2%3").arg(m_sql->group.isEmpty() ? "''" : m_sql->group, m_sql->key, m_sql->from) +
        (m_sql->where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_sql->where.join(" AND ")) +
        QStringLiteral(" ORDER BY %1").arg(m_sql->key);
    // A value's number is its place in values and index, in the order first seen. The hash is
    // filled from the first value on, so it is complete when the search changes over to it after
    // 16.
    QHash<QByteArray, size_t> numbers;
    std::vector<QByteArray> values;
    std::vector<GroupIndex> index;
    Statement statement(*this, sql, m_sql->values);
    while (statement.step()) {
        const QByteArray value = statement.utf8(0);
        // Few groups are found faster by looking at each than by hashing.
        size_t number = values.size();
        if (values.size() <= 16) {
            number = size_t(std::find(values.begin(), values.end(), value) - values.begin());
        } else if (const auto known = numbers.constFind(value); known != numbers.constEnd()) {
            number = *known;
        }
        if (number == values.size()) {
            // Built from pointer and length to make a real copy; value itself only points at bytes
            // that the next step overwrites.
            values.emplace_back(value.constData(), value.size());
            numbers.insert(values.back(), number);
            index.emplace_back();
        }
        GroupIndex& group = index[number];
        // The count is tested before it is raised, so a group's very first row gives its first
        // mark.
        if (group.seen++ % surveyStep == 0)
            group.marks.push_back(statement.value(1));
    }
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Places are sorted, not the values, so that values and index still match each other below.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<Group> groups;
    for (size_t i : order) {
        groups.push_back({QString::fromUtf8(values[i]), index[i].seen});
        // Numbered by the place it is about to take in m_index, which is also the group's place in
        // m_groups; rows() uses one number for both.
        m_groupNumbers.insert(groups.back().value, m_index.size());
        m_index.push_back(std::move(index[i]));
    }
    m_indexed = true;
    return groups;
}

qint64 ReportSnapshot::rowCount() const
{
    const std::vector<Group>& all = groups();
    // With groups of 5, 3 and 4 rows the last starts at 8, so there are 8 + 4 = 12.
    return all.empty() ? 0 : m_firstRows.back() + all.back().rows;
}

// The table's rows that the selection lets through, before any grouping, whereas rowCount() counts
// the rows the report shows.
qint64 ReportSnapshot::countedRows() const
{
    if (computes()) {
        // Called for its effect: it sets m_computed.
        groups();
        return m_computed->counted();
    }
    if (!m_counted) {
        checkNoStream();
        const QString sql =
            QStringLiteral("SELECT COUNT(*)") + m_sql->from +
            (m_sql->where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_sql->where.join(" AND "));
        Statement statement(*this, sql, m_sql->values);
        m_counted = statement.step() ? statement.value(0).toLongLong() : 0;
    }
    return *m_counted;
}

std::vector<Row> ReportSnapshot::read(const QString& sql, const QVariantList& extraValues)
{
    checkNoStream();
    std::vector<Row> rows;
    Statement statement(*this, sql, m_sql->values + extraValues);
    while (statement.step()) {
        rows.emplace_back();
        statement.readRow(rows.back());
    }
    return rows;
}

std::vector<Row> ReportSnapshot::rows(qint64 first, qint64 count)
{
    // A negative start becomes 0 and the count is cut at the end: of 12 rows, 5 from row 10 give
    // 2, and a start past the end gives none. rowCount() also makes sure that m_groups and
    // m_firstRows are filled for the search below.
    first = std::max<qint64>(first, 0);
    count = std::min(count, rowCount() - first);
    if (count <= 0)
        return {};
    if (computes()) {
        std::vector<Row> rows;
        for (qint64 i = first; i < first + count; ++i)
            rows.push_back(computedRow(i));
        return rows;
    }
    // Aggregates and reports with an order of their own have no single key to seek by, so the
    // database has to pass over the first rows itself.
    if (m_sql->key.isEmpty())
        return read(rowsSql({}, QStringLiteral(" LIMIT ? OFFSET ?")), {count, first});
    // Group by group, each part from the mark of a row before it.
    std::vector<Row> rows;
    while (count > 0) {
        // The last group that starts at or before first. With starts 0, 5 and 8, row 6 is in group
        // 1, as its row 1; five rows from there take 2 from this group, and the next round goes on
        // in group 2.
        const size_t group =
            size_t(std::upper_bound(m_firstRows.begin(), m_firstRows.end(), first) - m_firstRows.begin() - 1);
        const qint64 row = first - m_firstRows[group];
        const qint64 part = std::min(count, (*m_groups)[group].rows - row);
        indexUpTo(group, row);
        const std::vector<QVariant>& marks = m_index[group].marks;
        QStringList conditions;
        QVariantList values;
        if (!m_sql->group.isEmpty()) {
            conditions.append(m_sql->group + QStringLiteral(" = ?"));
            values.append((*m_groups)[group].value);
        }
        qint64 skip = row;
        if (!marks.empty()) {
            // The nearest mark at or before the row, then the remainder skipped: if surveyStep
            // were 100, row 250 would start at mark 2 and skip 50. If the index holds fewer marks,
            // the last is used and more is skipped.
            const size_t mark = std::min(size_t(row / surveyStep), marks.size() - 1);
            conditions.append(m_sql->key + QStringLiteral(" >= ?"));
            values.append(marks[mark]);
            skip = row - qint64(mark) * surveyStep;
        }
        // LIMIT comes before OFFSET, after the values for group and mark, as in the SQL below.
        values << part << skip;
        // Within one group the key alone orders the rows, which the database then need not sort.
        std::vector<Row> read = this->read(
            rowsSql(conditions, QStringLiteral(" LIMIT ? OFFSET ?"), QStringLiteral(" ORDER BY ") + m_sql->key),
            values);
        // Without this a count higher than the rows found would keep the loop going for ever.
        if (read.empty())
            break;
        first += qint64(read.size());
        count -= qint64(read.size());
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    return rows;
}

// Reads further slices until the group has the mark at or before this row, or the table is at its
// end. After countAndIndex() there is nothing left to read.
void ReportSnapshot::indexUpTo(size_t group, qint64 row)
{
    const size_t wanted = size_t(row / surveyStep);
    while (!m_indexed && (m_index.size() <= group || m_index[group].marks.size() <= wanted))
        indexMore();
}

// Reads the next slice of at most indexSlice keys and records their marks; returns whether there
// may be more.
bool ReportSnapshot::indexMore()
{
    if (m_indexed)
        return false;
    const std::vector<Group>& all = groups();
    // Numbered in the order of groups(), so that m_index and m_groups share their places.
    if (m_index.empty()) {
        m_index.resize(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            m_groupNumbers.insert(all[i].value, i);
    }
    QStringList where = m_sql->where;
    QVariantList values = m_sql->values;
    // Each later slice starts after the last key read, so no row is counted twice in seen, which
    // would shift every mark after it.
    if (m_indexedTo.isValid()) {
        where.append(m_sql->key + QStringLiteral(" > ?"));
        values.append(m_indexedTo);
    }
    values.append(indexSlice);
    const QString sql =
        QStringLiteral("SELECT %1, %2%3").arg(m_sql->group.isEmpty() ? "''" : m_sql->group, m_sql->key, m_sql->from) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND ")) +
        QStringLiteral(" ORDER BY %1 LIMIT ?").arg(m_sql->key);
    checkNoStream();
    Statement statement(*this, sql, values);
    int seen = 0;
    while (statement.step()) {
        ++seen;
        // Moved on for every row, even one whose group is not known, or the next slice would read
        // it again.
        m_indexedTo = statement.value(1);
        const auto number = m_groupNumbers.constFind(statement.text(0));
        if (number == m_groupNumbers.constEnd())
            continue;
        GroupIndex& index = m_index[*number];
        if (index.seen++ % surveyStep == 0)
            index.marks.push_back(m_indexedTo);
    }
    // A short slice has reached the end. A full one may have too; the next then finds nothing and
    // settles it.
    m_indexed = seen < indexSlice;
    return !m_indexed;
}

std::unique_ptr<RowSource> ReportSnapshot::everyRow()
{
    // Both sources refer back to this snapshot, which must outlive them. groups() comes first
    // because it makes the m_computed used here.
    if (computes()) {
        groups();
        return std::make_unique<ComputedRowSource>([this](qint64 index) { return computedRow(index); },
                                                   m_computed->groups());
    }
    return std::make_unique<Stream>(*this);
}

void ReportSnapshot::readCatalogue() const
{
    std::vector<StockItem> items;
    const QString table = m_definition.stock->catalogue;
    try {
        // An unnamed or absent catalogue is no error: the stock-take is made without items, and
        // completeRow() leaves the names empty.
        m_hasCatalogue = !table.isEmpty() && dataset::tableExists(m_db, table);
    } catch (const std::exception& e) {
        fail(QString::fromStdString(e.what()));
    }
    if (m_hasCatalogue) {
        QStringList fields;
        for (const char* name : barcodes::catalogueFields)
            fields.append(dataset::quoteIdentifier(QLatin1String(name)));
        Statement statement(
            *this, QStringLiteral("SELECT %1 FROM %2").arg(fields.join(", "), dataset::quoteIdentifier(table)), {});
        while (statement.step()) {
            // Read by position, in the order of barcodes::catalogueFields; a change of order there
            // must be followed here.
            StockItem item{statement.text(0), statement.text(1), statement.number(2), statement.text(3), std::nullopt};
            // An item without a price keeps none, which is not the same as a price of 0.
            if (!statement.isNull(4))
                item.price = statement.number(4);
            items.push_back(std::move(item));
        }
    }
    m_stock = std::make_unique<StockTake>(std::move(items));
}

// Without location markers the database counts each barcode; with them the scans are walked in
// time order, each marker starting a location that the scans after it count in.
void ReportSnapshot::countStock() const
{
    // The constructor makes m_stock only when barcodeIndex is set, which buildReportQuery() does
    // not do for the variance layout. If it were made early for such a report, this would return
    // before m_computed is set.
    if (m_stock)
        return;
    readCatalogue();
    const QString where = m_sql->where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_sql->where.join(" AND ");
    const StockSettings& stock = *m_definition.stock;
    if (!stock.hasMarkers() && m_sqlite) {
        countScans(where);
    } else if (!stock.hasMarkers()) {
        // GROUP BY 1, 2 names the first two selected columns, so each pair of barcode and
        // symbology comes once with its number of scans.
        Statement statement(*this,
                            QStringLiteral("SELECT COALESCE(%1, ''), COALESCE(%2, ''), COUNT(*)%3%4 GROUP BY 1, 2")
                                .arg(m_sql->stockBarcode, m_sql->stockSymbology, m_sql->from, where),
                            m_sql->values);
        while (statement.step())
            m_stock->add(statement.text(0), statement.text(1), statement.value(2).toLongLong());
    } else {
        const QRegularExpression pattern(stock.markerPattern);
        Statement statement(*this,
                            QStringLiteral("SELECT COALESCE(%1, ''), COALESCE(%2, '')%3%4 ORDER BY %5%6")
                                .arg(m_sql->stockBarcode, m_sql->stockSymbology, m_sql->from, where, m_sql->stockTime,
                                     m_sql->stockKey.isEmpty() ? QString() : QStringLiteral(", ") + m_sql->stockKey),
                            m_sql->values);
        // Scans before the first marker count here. A marker only changes the location and is not
        // counted itself: with the prefix "L", the scans A, L1, B, B give one A without a location
        // and two B in L1.
        QString location = StockTake::noLocation();
        while (statement.step()) {
            const QString number = statement.text(0);
            const bool marker =
                stock.markerPrefix.isEmpty() ? pattern.match(number).hasMatch() : number.startsWith(stock.markerPrefix);
            if (marker)
                location = number;
            else
                m_stock->add(number, statement.text(1), 1, location);
        }
    }
    m_stock->finish();
    // Points into m_stock, which stays the owner; set last, once the counts are finished.
    m_computed = m_stock.get();
}

// On SQLite one pass hashing each scan's barcode counts them faster than the database's GROUP BY,
// a sort of every scan. They reach the stock-take in the order the GROUP BY gives text, by bytes,
// for where one item is scanned as two symbologies the first names its type.
void ReportSnapshot::countScans(const QString& where) const
{
    ScanTally tally;
    Statement statement(*this,
                        QStringLiteral("SELECT COALESCE(%1, ''), COALESCE(%2, '')%3%4")
                            .arg(m_sql->stockBarcode, m_sql->stockSymbology, m_sql->from, where),
                        m_sql->values);
    while (statement.step()) {
        const QByteArray number = statement.utf8(0), symbology = statement.utf8(1);
        tally.add({number.constData(), size_t(number.size())}, {symbology.constData(), size_t(symbology.size())});
    }
    // Texts are converted to QString here, once for each tally instead of once for each scan.
    for (const ScanTally::Tally& t : tally.sorted())
        m_stock->add(QString::fromUtf8(t.number.data(), qsizetype(t.number.size())),
                     QString::fromUtf8(t.symbology.data(), qsizetype(t.symbology.size())), t.scans);
}

// The scans in time order, each marker starting a location; the database cannot group by a
// value that depends on the rows before.
void ReportSnapshot::countLocations() const
{
    if (m_locations)
        return;
    m_locations = std::make_unique<LocationCounts>(m_definition);
    const StockSettings& stock = *m_definition.stock;
    const QString where = m_sql->where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_sql->where.join(" AND ");
    // The columns are the barcode, then the grouping values, then the first or last fields: two
    // groupings and one such field are read from columns 1, 2 and 3. The loops below count on this
    // order.
    Statement statement(*this,
                        QStringLiteral("SELECT COALESCE(%1, ''), %2%3%4%5 ORDER BY %6%7")
                            .arg(m_sql->stockBarcode, m_sql->grouping.join(", "),
                                 m_sql->spans.isEmpty() ? QString() : ", " + m_sql->spans.join(", "), m_sql->from,
                                 where, m_sql->stockTime,
                                 m_sql->stockKey.isEmpty() ? QString() : QStringLiteral(", ") + m_sql->stockKey),
                        m_sql->values);
    const QRegularExpression pattern(stock.markerPattern);
    const int keys = int(m_sql->grouping.size());
    QString location = StockTake::noLocation();
    QStringList keyValues(keys), spans(m_sql->spans.size());
    while (statement.step()) {
        const QString number = statement.text(0);
        // A prefix, when given, takes the place of the pattern.
        if (stock.markerPrefix.isEmpty() ? pattern.match(number).hasMatch() : number.startsWith(stock.markerPrefix)) {
            location = number;
            continue;
        }
        for (int i = 0; i < keys; ++i)
            keyValues[i] = statement.text(1 + i);
        // NULL is passed on as a null string, so that a missing value can be told from an empty
        // text.
        for (int i = 0; i < int(spans.size()); ++i)
            spans[i] = statement.isNull(1 + keys + i) ? QString() : statement.text(1 + keys + i);
        m_locations->add(location, keyValues, spans);
    }
    m_locations->finish();
    m_computed = m_locations.get();
}

Row ReportSnapshot::computedRow(qint64 index) const
{
    Row row = m_computed->row(index, m_definition.columns);
    // Location counts have no SQL row for readRow() to complete, so their names and check digits
    // are filled in here, with the barcode taken from the row's own key.
    if (m_locations && m_sql->barcodeIndex >= 0)
        completeRow(row, m_locations->key(index, m_definition.stock->barcodeField), row.symbology);
    return row;
}

void ReportSnapshot::completeRow(Row& row, const QString& barcode, const QString& symbology) const
{
    // Column i is cell i, since buildReportQuery() selects one cell for each column. It selects
    // NULL for those worked out here, and cells of any other kind are left as they are.
    for (qsizetype i = 0; i < m_definition.columns.size(); ++i) {
        switch (m_definition.columns[i].value) {
        case StockValue::Name:
            row.cells[i] = m_hasCatalogue ? m_stock->nameOf(barcode, symbology) : QString();
            break;
        case StockValue::Check:
            row.cells[i] = barcodes::checkText(barcodes::checkDigit(barcode, symbology));
            break;
        default:
            break;
        }
    }
}

} // namespace reportengine
