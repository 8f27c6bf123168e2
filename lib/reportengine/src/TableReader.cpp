#include "reportengine/TableReader.h"

#include "Fail.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <sqlite3.h>

namespace reportengine
{
namespace
{

// Every name has been found in the table before it is quoted; quoting keeps a name with
// spaces or quotes whole.
QString quoted(const QString& identifier)
{
    return dataset::quoteIdentifier(identifier);
}

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("reportengine-%1").arg(++counter);
}

} // namespace

void TableReader::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

TableReader::ConnectionName::~ConnectionName()
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}

void TableReader::fail(const QString& detail) const
{
    reportengine::fail(QStringLiteral("The report \"%1\" cannot read the table \"%2\" of alias \"%3\": %4")
                           .arg(m_definition.name, m_definition.table, m_definition.alias, detail));
}

TableReader::TableReader(const ReportDefinition& definition, const QList<Condition>& selection)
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

    const QSqlRecord record = m_db.record(table);
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    // key: where the name came from, so a wrong one can be found.
    const auto field = [&](const QString& name, const QString& key) {
        // A formula may name a field as {table.field}, as other report engines write it.
        QString bare = name;
        if (!fields.contains(bare) && bare.startsWith(table + '.'))
            bare = bare.mid(table.size() + 1);
        if (!fields.contains(bare))
            fail(QStringLiteral("it has no field \"%1\" (named by %2); its fields are \"%3\". "
                                "Correct the report definition or the selection formula.")
                     .arg(name, key, fields.join(QStringLiteral("\", \""))));
        return quoted(bare);
    };
    // An empty and a missing value print alike, so they make one group.
    const auto groupValue = [](const QString& quotedField) {
        return QStringLiteral("COALESCE(%1, '')").arg(quotedField);
    };

    const bool aggregate = definition.layout == Layout::Aggregate;
    QStringList grouping;
    for (qsizetype i = 0; i < definition.groupBy.size(); ++i)
        grouping.append(groupValue(field(definition.groupBy[i], QStringLiteral("entry %1 of \"groupBy\"").arg(i + 1))));
    const auto shown = [&](const QString& name, const QString& key) {
        return aggregate ? grouping[definition.groupBy.indexOf(name)] : field(name, key);
    };

    QStringList select;
    for (qsizetype i = 0; i < definition.columns.size(); ++i) {
        const Column& column = definition.columns[i];
        const QString key = QStringLiteral("\"field\" of column %1").arg(i + 1);
        switch (column.aggregate) {
        case Aggregate::None:
            select.append(shown(column.field, key));
            break;
        case Aggregate::Count:
            select.append(QStringLiteral("COUNT(*)"));
            break;
        case Aggregate::First:
            select.append(QStringLiteral("MIN(%1)").arg(field(column.field, key)));
            break;
        case Aggregate::Last:
            select.append(QStringLiteral("MAX(%1)").arg(field(column.field, key)));
            break;
        }
    }
    m_cellCount = select.size();
    QStringList orderBy;
    const QString group = definition.groupField.isEmpty()
                              ? QString()
                              : groupValue(field(definition.groupField, QStringLiteral("\"field\" of \"group\"")));
    if (!group.isEmpty()) {
        m_groupIndex = select.size();
        select.append(group);
        orderBy.append(group);
    }
    if (!definition.symbologyField.isEmpty()) {
        m_symbologyIndex = select.size();
        select.append(shown(definition.symbologyField, QStringLiteral("\"symbology\"")));
    }
    for (qsizetype i = 0; i < definition.order.size(); ++i) {
        const SortKey& key = definition.order[i];
        orderBy.append(shown(key.field, QStringLiteral("order entry %1").arg(i + 1)) +
                       (key.descending ? QStringLiteral(" DESC") : QString()));
    }
    // Then the table's own order, so rows come as they were stored and every run agrees. The
    // rows of an aggregate are distinct in their order already.
    if (!aggregate) {
        const QSqlIndex key = m_db.primaryIndex(table);
        for (int i = 0; i < key.count(); ++i)
            orderBy.append(quoted(key.fieldName(i)));
        if (key.isEmpty() && m_db.driverName() == QLatin1String("QSQLITE"))
            orderBy.append(QStringLiteral("rowid"));
    }
    QStringList where;
    for (const Condition& condition : selection) {
        where.append(field(condition.field, QStringLiteral("the selection formula")) + ' ' + condition.op +
                     QStringLiteral(" ?"));
        m_values.append(condition.value);
    }

    const QString from =
        QStringLiteral(" FROM ") + quoted(table) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    const QString groupBy = aggregate ? QStringLiteral(" GROUP BY ") + grouping.join(QStringLiteral(", ")) : QString();
    m_rowCountSql = aggregate
                        ? QStringLiteral("SELECT COUNT(*) FROM (SELECT 1") + from + groupBy + QStringLiteral(") AS g")
                        : QStringLiteral("SELECT COUNT(*)") + from;
    if (!group.isEmpty())
        m_groupCountSql = QStringLiteral("SELECT COUNT(*) FROM (SELECT 1") + from + QStringLiteral(" GROUP BY ") +
                          group + QStringLiteral(") AS g");

    // One transaction, so the counts that number the pages and the rows agree; PostgreSQL's
    // default isolation would give each statement a snapshot of its own.
    m_inTransaction = m_db.transaction();
    if (m_inTransaction && dataset::isPostgres(m_db))
        QSqlQuery(m_db).exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));

    const QString sql =
        QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + from + groupBy +
        (orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")));
    if (prepareSqlite(sql))
        return;
    m_query = std::make_unique<QSqlQuery>(m_db);
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql))
        fail(m_query->lastError().text());
}

qint64 TableReader::rowCount() const
{
    count();
    return m_rowCount;
}

qint64 TableReader::groupCount() const
{
    count();
    return m_groupCount;
}

// An aggregate's count costs another pass over the table, so it is made only for a caller that
// needs it (the page numbers of a PDF), not for CSV or XLSX.
void TableReader::count() const
{
    if (m_counted)
        return;
    // A PostgreSQL connection streams one result at a time.
    if (m_started && m_query)
        fail(QStringLiteral("the rows were counted after reading began."));
    m_rowCount = countOf(m_rowCountSql);
    m_groupCount = m_groupCountSql.isEmpty() ? (m_rowCount > 0 ? 1 : 0) : countOf(m_groupCountSql);
    m_counted = true;
}

qint64 TableReader::countOf(const QString& sql) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError().text());
    for (const QString& value : m_values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        fail(query.lastError().text());
    return query.value(0).toLongLong();
}

bool TableReader::prepareSqlite(const QString& sql)
{
    const QVariant handle = m_db.driver()->handle();
    if (m_db.driverName() != QLatin1String("QSQLITE") || !handle.isValid() ||
        qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return false;
    // A GROUP BY or ORDER BY sorts; SQLite may sort on helper threads, where cores are free beside
    // this reader and the writer. A refusal only leaves the sort on one thread.
    const QByteArray threads =
        "PRAGMA threads=" + QByteArray::number(std::clamp(QThread::idealThreadCount() - 2, 0, 8));
    sqlite3_exec(db, threads.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    m_statement.reset(statement);
    if (prepared != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    int index = 0;
    for (const QString& value : std::as_const(m_values)) {
        const QByteArray bytes = value.toUtf8();
        if (sqlite3_bind_text(m_statement.get(), ++index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return true;
}

bool TableReader::nextSqlite(Row& row)
{
    const int result = sqlite3_step(m_statement.get());
    if (result == SQLITE_DONE)
        return false;
    if (result != SQLITE_ROW)
        fail(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement.get()))));
    const auto text = [this](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement.get(), column)) : QString();
    };
    row.cells.resize(m_cellCount);
    for (qsizetype i = 0; i < m_cellCount; ++i)
        row.cells[i] = text(int(i));
    if (m_groupIndex >= 0)
        row.group = text(int(m_groupIndex));
    if (m_symbologyIndex >= 0)
        row.symbology = text(int(m_symbologyIndex));
    return true;
}

TableReader::~TableReader()
{
    m_statement.reset();
    m_query.reset();
    if (m_inTransaction)
        m_db.rollback(); // nothing was written; this only ends the read
    m_db.close();
    m_db = QSqlDatabase();
}

void TableReader::start()
{
    m_started = true;
    if (m_statement)
        return;
    for (const QString& value : std::as_const(m_values))
        m_query->addBindValue(value);
    if (!m_query->exec())
        fail(m_query->lastError().text());
}

bool TableReader::next(Row& row)
{
    if (!m_started)
        start();
    if (m_statement)
        return nextSqlite(row);
    if (!m_query->next()) {
        if (m_query->lastError().isValid())
            fail(m_query->lastError().text());
        return false;
    }
    row.cells.resize(m_cellCount);
    for (qsizetype i = 0; i < m_cellCount; ++i)
        row.cells[i] = m_query->value(int(i)).toString();
    if (m_groupIndex >= 0)
        row.group = m_query->value(int(m_groupIndex)).toString();
    if (m_symbologyIndex >= 0)
        row.symbology = m_query->value(int(m_symbologyIndex)).toString();
    return true;
}

} // namespace reportengine
