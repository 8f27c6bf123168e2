#include "reportengine/TableReader.h"

#include "Fail.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QStringList>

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
    const auto field = [&](const QString& name) {
        // A formula may name a field as {table.field}, as other report engines write it.
        QString bare = name;
        if (!fields.contains(bare) && bare.startsWith(table + '.'))
            bare = bare.mid(table.size() + 1);
        if (!fields.contains(bare))
            fail(QStringLiteral("it has no field \"%1\"; its fields are \"%2\". "
                                "Correct the report definition or the selection formula.")
                     .arg(name, fields.join(QStringLiteral("\", \""))));
        return quoted(bare);
    };

    QStringList select;
    for (const Column& column : definition.columns)
        select.append(field(column.field));
    m_cellCount = select.size();
    QStringList orderBy;
    // An empty and a missing group value print alike, so they make one group.
    const QString group = definition.groupField.isEmpty()
                              ? QString()
                              : QStringLiteral("COALESCE(%1, '')").arg(field(definition.groupField));
    if (!group.isEmpty()) {
        m_groupIndex = select.size();
        select.append(group);
        orderBy.append(group);
    }
    for (const SortKey& key : definition.order)
        orderBy.append(field(key.field) + (key.descending ? QStringLiteral(" DESC") : QString()));
    // Then the table's own order, so rows come as they were stored and every run agrees.
    const QSqlIndex key = m_db.primaryIndex(table);
    for (int i = 0; i < key.count(); ++i)
        orderBy.append(quoted(key.fieldName(i)));
    if (key.isEmpty() && m_db.driverName() == QLatin1String("QSQLITE"))
        orderBy.append(QStringLiteral("rowid"));
    QStringList where;
    QList<QString> values;
    for (const Condition& condition : selection) {
        where.append(field(condition.field) + ' ' + condition.op + QStringLiteral(" ?"));
        values.append(condition.value);
    }

    const QString from =
        QStringLiteral(" FROM ") + quoted(table) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    // One transaction, so the counts that number the pages and the rows agree.
    m_inTransaction = m_db.transaction();
    m_rowCount = countOf(QStringLiteral("SELECT COUNT(*)") + from, values);
    m_groupCount = group.isEmpty() ? (m_rowCount > 0 ? 1 : 0)
                                   : countOf(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1") + from +
                                                 QStringLiteral(" GROUP BY ") + group + QStringLiteral(") AS g"),
                                             values);

    const QString sql =
        QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + from +
        (orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")));
    if (prepareSqlite(sql, values))
        return;
    m_query = std::make_unique<QSqlQuery>(m_db);
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql))
        fail(m_query->lastError().text());
    for (const QString& value : values)
        m_query->addBindValue(value);
    if (!m_query->exec())
        fail(m_query->lastError().text());
}

qint64 TableReader::countOf(const QString& sql, const QList<QString>& values)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError().text());
    for (const QString& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        fail(query.lastError().text());
    return query.value(0).toLongLong();
}

bool TableReader::prepareSqlite(const QString& sql, const QList<QString>& values)
{
    const QVariant handle = m_db.driver()->handle();
    if (m_db.driverName() != QLatin1String("QSQLITE") || !handle.isValid() ||
        qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return false;
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    m_statement.reset(statement);
    if (prepared != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    int index = 0;
    for (const QString& value : values) {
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

bool TableReader::next(Row& row)
{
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
    return true;
}

} // namespace reportengine
