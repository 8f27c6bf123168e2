#include "ReportQuery.h"

#include "Fail.h"
#include "reportengine/LocationCounts.h"

#include "dataset/QuerySql.h"
#include "dataset/Sql.h"

#include <QHash>

#include <algorithm>
#include <exception>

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

// An empty and a missing value print alike, so they make one group.
QString groupValue(const QString& quotedField)
{
    return QStringLiteral("COALESCE(%1, '')").arg(quotedField);
}

// The names of one definition as SQL, each found in the table first.
class Names
{
  public:
    Names(const ReportDefinition& definition, const TableShape& table) : m_definition(definition), m_table(table)
    {
        for (qsizetype i = 0; i < definition.groupBy.size(); ++i)
            m_grouping.append(
                groupValue(field(definition.groupBy[i], QStringLiteral("entry %1 of \"groupBy\"").arg(i + 1))));
    }

    bool aggregate() const { return m_definition.layout == Layout::Aggregate; }
    // An aggregate's grouping values, in its order.
    const QStringList& grouping() const { return m_grouping; }

    // key: where the name came from, so a wrong one can be found.
    QString field(const QString& name, const QString& key) const { return quoted(bare(name, key)); }

    // The field's own name, found in the table.
    QString bare(const QString& name, const QString& key) const
    {
        // A formula may name a field as {table.field}, as other report engines write it.
        QString bare = name;
        if (!m_table.fields.contains(bare) && bare.startsWith(m_table.name + '.'))
            bare = bare.mid(m_table.name.size() + 1);
        if (!m_table.fields.contains(bare))
            fail(QStringLiteral("it has no field \"%1\" (named by %2); its fields are \"%3\". "
                                "Correct the report definition or the selection formula.")
                     .arg(name, key, m_table.fields.join(QStringLiteral("\", \""))));
        return bare;
    }

    // A field as a row shows it: an aggregate's by its group value.
    QString shown(const QString& name, const QString& key) const
    {
        return aggregate() ? m_grouping[m_definition.groupBy.indexOf(name)] : field(name, key);
    }

    QString cell(qsizetype index) const
    {
        const Column& column = m_definition.columns[index];
        const QString key = QStringLiteral("\"field\" of column %1").arg(index + 1);
        // Worked out once the row is read.
        if (column.value != StockValue::None)
            return QStringLiteral("NULL");
        switch (column.aggregate) {
        case Aggregate::None:
            break;
        case Aggregate::Count:
            return QStringLiteral("COUNT(*)");
        case Aggregate::First:
            return QStringLiteral("MIN(%1)").arg(field(column.field, key));
        case Aggregate::Last:
            return QStringLiteral("MAX(%1)").arg(field(column.field, key));
        }
        return shown(column.field, key);
    }

    // The table's own key: its primary key's fields, or SQLite's rowid.
    QStringList tableKey() const
    {
        QStringList keys;
        for (const QString& name : m_table.key)
            keys.append(quoted(name));
        if (keys.isEmpty() && m_table.rowid)
            keys.append(QStringLiteral("rowid"));
        return keys;
    }

  private:
    const ReportDefinition& m_definition;
    const TableShape& m_table;
    QStringList m_grouping;
};

using dataset::SqlCondition;

SqlCondition selectionFilter(const QList<Condition>& selection, const Names& names, const TableShape& table)
{
    const QString where = QStringLiteral("the selection formula");
    dataset::RowQuery filter;
    for (const Condition& condition : selection) {
        if (condition.op == QLatin1String("duplicated")) {
            for (const QString& name : condition.fields)
                filter.repeatedFields << names.bare(name, where);
            continue;
        }
        if (condition.op == QLatin1String("keys")) {
            filter.keys = dataset::KeySpan{condition.firstKey, condition.lastKey};
            continue;
        }
        using Kind = dataset::FieldTest::Kind;
        static const QHash<QString, Kind> kinds{{"=", Kind::Equals},          {"<>", Kind::NotEquals},
                                                {"<", Kind::Below},           {"<=", Kind::AtMost},
                                                {">", Kind::Above},           {">=", Kind::AtLeast},
                                                {"contains", Kind::Contains}, {"startswith", Kind::StartsWith}};
        filter.tests << dataset::FieldTest{names.bare(condition.field, where), kinds.value(condition.op),
                                           condition.value};
    }
    if (!filter.filters())
        return {};
    QStringList fields = table.fields;
    QString keyColumn = QStringLiteral("rowid");
    if (table.key.size() == 1) {
        keyColumn = table.key.front();
        fields.removeAll(keyColumn);
    }
    try {
        return dataset::QuerySql(filter, {table.name, keyColumn, fields, table.postgres}).filter();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

} // namespace

ReportQuery buildReportQuery(const ReportDefinition& definition, const QList<Condition>& selection,
                             const TableShape& table)
{
    const Names names(definition, table);
    ReportQuery query;
    QStringList select;
    for (qsizetype i = 0; i < definition.columns.size(); ++i)
        select.append(names.cell(i));
    query.cellCount = select.size();
    QStringList orderBy;
    const bool computed = computedInMemory(definition);
    if (!definition.groupField.isEmpty() && !computed) {
        query.group = groupValue(names.field(definition.groupField, QStringLiteral("\"field\" of \"group\"")));
        query.groupIndex = select.size();
        select.append(query.group);
        orderBy.append(query.group);
    }
    if (!definition.symbologyField.isEmpty()) {
        query.symbologyIndex = select.size();
        select.append(names.shown(definition.symbologyField, QStringLiteral("\"symbology\"")));
    }
    if (const std::optional<StockSettings>& stock = definition.stock) {
        const QString barcodeKey = QStringLiteral("\"barcode\" of \"stock\"");
        query.stockBarcode = names.field(stock->barcodeField, barcodeKey);
        query.stockSymbology = definition.symbologyField.isEmpty()
                                   ? QStringLiteral("''")
                                   : names.field(definition.symbologyField, QStringLiteral("\"symbology\""));
        if (!stock->timestampField.isEmpty())
            query.stockTime = names.field(stock->timestampField, QStringLiteral("\"timestamp\" of \"stock\""));
        if (names.aggregate() && stock->hasMarkers()) {
            query.grouping = names.grouping();
            for (const QString& span : LocationCounts::spanFields(definition))
                query.spans.append(names.field(span, QStringLiteral("a first or last column")));
        }
        if (definition.layout != Layout::Variance &&
            std::any_of(definition.columns.begin(), definition.columns.end(),
                        [](const Column& c) { return c.value != StockValue::None; })) {
            query.barcodeIndex = select.size();
            select.append(names.shown(stock->barcodeField, barcodeKey));
        }
    }
    for (qsizetype i = 0; i < definition.order.size(); ++i) {
        const SortKey& key = definition.order[i];
        orderBy.append(names.shown(key.field, QStringLiteral("order entry %1").arg(i + 1)) +
                       (key.descending ? QStringLiteral(" DESC") : QString()));
    }
    // Then the table's own order, so rows come as they were stored and every run agrees. The
    // rows of an aggregate are distinct in their order already.
    if (!names.aggregate()) {
        const QStringList keys = names.tableKey();
        orderBy.append(keys);
        query.stockKey = keys.join(QStringLiteral(", "));
        // Within each group the rows then follow one key, by which they can be found.
        if (definition.order.isEmpty() && keys.size() == 1 && !computed)
            query.key = keys.front();
    }
    // The selection is a query's filter, as the browse window's own: the same rows either way.
    const SqlCondition filter = selectionFilter(selection, names, table);
    if (!filter.sql.isEmpty()) {
        query.where.append('(' + filter.sql + ')');
        query.values.append(filter.values);
    }
    query.select = select.join(QStringLiteral(", "));
    query.from = QStringLiteral(" FROM ") + quoted(table.name);
    query.groupBy =
        names.aggregate() ? QStringLiteral(" GROUP BY ") + names.grouping().join(QStringLiteral(", ")) : QString();
    query.orderBy = orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
    return query;
}

} // namespace reportengine
