// The SQL text a report reads its rows with, from its definition, its selection and its table.
#include "ReportQuery.h"

#include "reportengine/ReportError.h"

#include <QTest>

using namespace reportengine;

namespace
{

// This is a run of JSON members without the outer braces, so that definition() can join it to each
// row's body. The definition says "output.db", while the table shape handed to buildReportQuery()
// is named "output", and the statement is expected to read FROM "output".
const QByteArray kData = R"("data": {"alias": "scanlet", "table": "output.db"})";

// The body must itself be a bare list of JSON members, with no outer braces and no trailing comma,
// because the braces and the joining comma are added here.
ReportDefinition definition(const QByteArray& body)
{
    return parseDefinition("{" + kData + ", " + body + "}", "query.rpt");
}

// The three fields stay fixed, and tests vary just the key and whether SQLite's rowid exists. The
// key's names need not be among the fields: rows below use "id" and "site".
TableShape output(const QStringList& key, bool rowid)
{
    return {"output", {"Barcode number", "Barcode type", "Timestamp"}, key, rowid};
}

const QByteArray kList = R"("layout": "list", "columns": ["Barcode number", "Timestamp"])";
const QString kNumberAndTime = R"("Barcode number", "Timestamp")";
// COALESCE turns NULL into the empty string, so that a missing and an empty value fall into one
// group instead of two. The same expression has to appear wherever the group is selected, grouped
// or ordered.
const QString kByType = R"(COALESCE("Barcode type", ''))";
const QString kByNumber = R"(COALESCE("Barcode number", ''))";

} // namespace

// Two data-driven tests share the helpers above. One compares every part of the built query with
// the SQL expected, the other checks the error for a field that the table does not have.
class TestReportQuery : public QObject
{
    Q_OBJECT
  private slots:
    void buildsTheReportsStatement_data();
    void buildsTheReportsStatement();
    void namesTheFieldTheTableLacks_data();
    void namesTheFieldTheTableLacks();
};

void TestReportQuery::buildsTheReportsStatement_data()
{
    // Each row below streams its values in the order of these columns, and the types must match.
    // Qt Test takes a plain string literal as a QString, which is why a literal body is wrapped in
    // QByteArray.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("tableKey");
    QTest::addColumn<bool>("rowid");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("groupBy");
    QTest::addColumn<QString>("orderBy");
    // Empty means that no single key suits reading, and the rows are read by number.
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QList<qsizetype>>("columns"); // cells, the group's, the symbology's

    // Two cells, then -1 twice: the statement selects neither a group nor a symbology column.
    const QList<qsizetype> twoCells{2, -1, -1};
    // The rowid is written bare, while key fields from the table are quoted, as the next row
    // shows.
    QTest::newRow("a list follows SQLite's rowid") << kList << "" << QStringList{} << true << kNumberAndTime << ""
                                                   << ""
                                                   << " ORDER BY rowid"
                                                   << "rowid" << twoCells;
    QTest::newRow("a list follows the primary key") << kList << "" << QStringList{"id"} << false << kNumberAndTime << ""
                                                    << ""
                                                    << R"( ORDER BY "id")"
                                                    << R"("id")" << twoCells;
    QTest::newRow("a key of two fields orders, but rows are read by number")
        << kList << "" << QStringList{"site", "id"} << false << kNumberAndTime << ""
        << ""
        << R"( ORDER BY "site", "id")"
        << "" << twoCells;
    QTest::newRow("a table without any key leaves the order to the database")
        << kList << "" << QStringList{} << false << kNumberAndTime << ""
        << ""
        << ""
        << "" << twoCells;
    // The group's expression follows the two cells, so its zero-based index equals the cell count,
    // 2. It also leads the ORDER BY, which keeps a group's rows together, with the rowid settling
    // the order inside it.
    QTest::newRow("groups first, an empty value with a missing one")
        << QByteArray(R"("layout": "report", "columns": ["Barcode number", "Timestamp"],
                         "group": {"field": "Barcode type"})")
        << "" << QStringList{} << true << kNumberAndTime + ", " + kByType << ""
        << ""
        << " ORDER BY " + kByType + ", rowid"
        << "rowid" << QList<qsizetype>{2, 2, -1};
    // The rowid still ends the ORDER BY, so rows with equal timestamps and numbers keep a fixed
    // order. The rows no longer run in rowid order, so there is no key to read them by.
    QTest::newRow("an order of its own, and rows read by number")
        << QByteArray(R"("layout": "list", "columns": ["Barcode number", "Timestamp"],
                         "order": [{"field": "Timestamp", "descending": true}, "Barcode number"])")
        << "" << QStringList{} << true << kNumberAndTime << ""
        << ""
        << R"( ORDER BY "Timestamp" DESC, "Barcode number", rowid)"
        << "" << twoCells;
    // A plain list selects the symbology as the bare field, without COALESCE, since nothing is
    // grouped by it.
    QTest::newRow("the symbology after the cells")
        << QByteArray(R"("layout": "list", "columns": ["Barcode number", "Timestamp"], "symbology": "Barcode type")")
        << "" << QStringList{} << true << kNumberAndTime + R"(, "Barcode type")"
        << ""
        << ""
        << " ORDER BY rowid"
        << "rowid" << QList<qsizetype>{2, -1, 2};
    // First and last become MIN and MAX of the field. One output row stands for many table rows,
    // so no rowid is added to the order and the read key stays empty.
    QTest::newRow("an aggregate groups by value, in its own order, with no key")
        << QByteArray(R"("layout": "aggregate", "groupBy": ["Barcode number", "Barcode type"],
                         "columns": ["Barcode number", "Barcode type", {"aggregate": "count"},
                                     {"aggregate": "first", "field": "Timestamp"},
                                     {"aggregate": "last", "field": "Timestamp"}],
                         "order": ["Barcode type"])")
        << "" << QStringList{} << true
        << kByNumber + ", " + kByType + R"(, COUNT(*), MIN("Timestamp"), MAX("Timestamp"))"
        << ""
        << " GROUP BY " + kByNumber + ", " + kByType << " ORDER BY " + kByType << "" << QList<qsizetype>{5, -1, -1};
    QTest::newRow("the selection's conditions, their values bound, a field also as table.field")
        << kList << R"({Barcode type} = 'EAN-13' and {output.Timestamp} >= '2026')" << QStringList{} << true
        << kNumberAndTime << R"(("output"."Barcode type" = ? AND "output"."Timestamp" >= ?))"
        << ""
        << " ORDER BY rowid"
        << "rowid" << twoCells;
    // NULL holds the place of the name, so the count remains the third cell. Two copies of the
    // barcode follow at indexes 3 and 4, and the symbology is expected at 3. With no order given,
    // the rows follow the groupBy field.
    QTest::newRow("a stock-take's values are worked out later, from the barcode after the cells")
        << QByteArray(R"("layout": "aggregate", "groupBy": ["Barcode number"], "symbology": "Barcode number",
                         "stock": {"catalogue": "catalogue", "barcode": "Barcode number"},
                         "columns": ["Barcode number", {"value": "name"}, {"aggregate": "count"}])")
        << "" << QStringList{} << true << kByNumber + ", NULL, COUNT(*), " + kByNumber + ", " + kByNumber << ""
        << " GROUP BY " + kByNumber << " ORDER BY " + kByNumber << "" << QList<qsizetype>{3, -1, 3};
    // The JSON escape yields a name with real quotes in it, and SQL doubles each of them inside
    // the quoted identifier.
    QTest::newRow("a quote in a name stays inside it")
        << QByteArray(R"("layout": "list", "columns": ["Barcode \"no\""])") << "" << QStringList{} << true
        << R"("Barcode ""no""")"
        << ""
        << ""
        << " ORDER BY rowid"
        << "rowid" << QList<qsizetype>{1, -1, -1};
}

void TestReportQuery::buildsTheReportsStatement()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, formula);
    QFETCH(QStringList, tableKey);
    QFETCH(bool, rowid);
    TableShape table = output(tableKey, rowid);
    // Just the row with a quote in its column name needs this field. It is added here and not in
    // output(), because the error test compares the full list of fields.
    table.fields.append("Barcode \"no\"");
    const QList<Condition> selection = parseSelectionFormula(formula);
    const ReportQuery query = buildReportQuery(definition(body), selection, table);
    QTEST(query.select, "select");
    QCOMPARE(query.from, R"( FROM "output")");
    // The conditions come as a list, and an empty list joins to the empty string that rows without
    // a selection expect.
    QTEST(query.where.join(" AND "), "where");
    QTEST(query.groupBy, "groupBy");
    QTEST(query.orderBy, "orderBy");
    QTEST(query.key, "readKey");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QTEST((QList<qsizetype>{query.cellCount, query.groupIndex, query.symbologyIndex}), "columns");
    QVariantList values;
    for (const Condition& condition : selection)
        values.append(condition.value);
    // The placeholders are positional, so the bound values must come in the same order as the
    // conditions: 'EAN-13' first, then '2026'.
    QCOMPARE(query.values, values);
    // A group column and a group description must come together or not at all.
    QCOMPARE(query.group.isEmpty(), query.groupIndex < 0);
}

void TestReportQuery::namesTheFieldTheTableLacks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("formula");
    // This is the part of the message that says which field is missing and which place in the
    // definition names it, with entries counted from 1.
    QTest::addColumn<QString>("named");

    QTest::newRow("a column") << QByteArray(R"("layout": "list", "columns": ["Barcode", "Timestamp"])") << ""
                              << R"(no field "Barcode" (named by "field" of column 1))";
    QTest::newRow("the group") << QByteArray(R"("layout": "report", "columns": ["Timestamp"],
                                                "group": {"field": "Type"})")
                               << ""
                               << R"(no field "Type" (named by "field" of "group"))";
    // "Type" is missing from both groupBy and the columns, and the error points at groupBy.
    QTest::newRow("an aggregate's grouping")
        << QByteArray(R"("layout": "aggregate", "groupBy": ["Type"], "columns": ["Type", {"aggregate": "count"}])")
        << ""
        << R"(no field "Type" (named by entry 1 of "groupBy"))";
    QTest::newRow("the stock-take's barcode")
        << QByteArray(R"("layout": "variance", "stock": {"catalogue": "catalogue", "barcode": "Code"},
                         "columns": [{"value": "barcode"}])")
        << ""
        << R"(no field "Code" (named by "barcode" of "stock"))";
    QTest::newRow("an order entry") << QByteArray(R"("layout": "list", "columns": ["Timestamp"], "order": ["When"])")
                                    << ""
                                    << R"(no field "When" (named by order entry 1))";
    QTest::newRow("the selection") << kList << "{Type} = 'x'"
                                   << R"(no field "Type" (named by the selection formula))";
    // The table does have a Timestamp, but the prefix names another table, so the field is refused
    // and reported with its prefix.
    QTest::newRow("another table's field") << kList << "{input.Timestamp} = 'x'"
                                           << R"(no field "input.Timestamp" (named by the selection formula))";
}

void TestReportQuery::namesTheFieldTheTableLacks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, formula);
    QFETCH(QString, named);
    try {
        buildReportQuery(definition(body), parseSelectionFormula(formula), output({}, true));
        // Reached just when buildReportQuery() returns without throwing, which would otherwise let
        // the test pass unnoticed.
        QFAIL("no error");
    } catch (const ReportError& error) {
        QVERIFY2(error.message().contains(named), qPrintable(error.message()));
        // The message must also list the fields that do exist, in the table's order.
        QVERIFY2(error.message().contains(R"(its fields are "Barcode number", "Barcode type", "Timestamp")"),
                 qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestReportQuery)
#include "TestReportQuery.moc"
