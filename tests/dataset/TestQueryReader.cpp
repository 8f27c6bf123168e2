// Searching, filtering and sorting a table: literal texts, keyset pages of any order, the count
// and its marks, and the indexes that serve them.
#include "DatasetFixture.h"

#include "dataset/DatabaseError.h"
#include "dataset/FieldIndexes.h"
#include "dataset/QueryReader.h"

#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using dataset::FieldTest;
using dataset::QueryReader;
using dataset::QueryRow;
using dataset::RowQuery;
using testsupport::DatasetFixture;
using Kind = FieldTest::Kind;

namespace
{

// The three fields in column order. The tests count on it: values[0] of a row read is the number
// and values[2] the timestamp, and pagesFollowEveryOrder() finds a sort column by its place in
// this order.
const QString number = "Barcode number";
const QString type = "Barcode type";
const QString stamp = "Timestamp";

// Texts that a pattern language would take for wildcards, quotes, escapes and letters of
// another case or script: each must match itself only.
const QList<QStringList> tricky{
    {"100%", "Code 39", "2026-12-01 08:00:00"},          {"1000", "Code 39", "2026-12-01 08:00:01"},
    {"a_b", "Code 128", "2026-12-01 08:00:02"},          {"axb", "Code 128", "2026-12-01 08:00:03"},
    {"it's", "Code 128", "2026-12-01 08:00:04"},         {"back\\slash", "Code 128", "2026-12-02 09:00:00"},
    {"backslash", "Code 128", "2026-12-02 09:00:01"},    {"Grüße", "Code 128", "2026-12-02 09:00:02"},
    {"GRÜSSE", "Code 128", "2026-12-02 09:00:03"},       {"abc", "Code 128", "2026-12-03 10:00:00"},
    {"ABC", "Code 128", "2026-12-03 10:00:01"},          {"4006381333931", "EAN-13", "2026-12-03 10:00:02"},
    {"4006381333931", "EAN-13", "2026-12-03 10:00:03"},  {"4006381333931", "UPC-A", "2026-12-03 10:00:04"},
    {"x\U0010FFFFy", "Code 128", "2026-12-04 00:00:00"}, {"x", "Code 128", "2026-12-04 00:00:01"},
};

// value(0) gives an empty text for a row without values, so such a row fails the comparison and
// does not stop the program.
QStringList numbers(const QVector<QueryRow>& rows)
{
    QStringList result;
    for (const QueryRow& row : rows)
        result << row.values.value(0).toString();
    return result;
}

} // namespace

// Calls QueryReader directly and compares its pages, counts and marks with results worked out from
// the same rows in plain C++ or by hand. The calls return their results themselves, so no event
// loop is needed. Each test starts from a reset fixture and makes its own reader, which is gone
// before cleanup() closes the fixture's connection.
class TestQueryReader : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { SKIP_WITHOUT_BACKEND(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.closeConnection(); }

    void textsMatchThemselves_data();
    void textsMatchThemselves();
    void pagesFollowEveryOrder_data();
    void pagesFollowEveryOrder();
    void theSurveyCountsAndMarksEveryStep();
    void aRowTestScansInChunks();
    void repeatedRowsShareNumberAndType();
    void theFirstRowsAmongPrefixedOnes();
    void indexesServePrefixAndSortedPages();
    void aCancelledSearchFailsAndTheNextRuns();
    void removeAndUpdateByKey();
    void anUnknownFieldIsNamed();
    void anotherOwnersTableIsSearchedAndIndexesAreAskedFor();

  private:
    DatasetFixture m_fixture;
};

void TestQueryReader::textsMatchThemselves_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("percent") << int(Kind::Contains) << "%" << QStringList{"100%"};
    QTest::newRow("underscore") << int(Kind::Contains) << "_" << QStringList{"a_b"};
    QTest::newRow("quote") << int(Kind::Contains) << "'" << QStringList{"it's"};
    QTest::newRow("backslash") << int(Kind::Contains) << "\\" << QStringList{"back\\slash"};
    QTest::newRow("letter case counts") << int(Kind::Contains) << "bc" << QStringList{"abc"};
    // Neither case nor spelling is folded: GRÜSSE must stay out.
    QTest::newRow("non-ASCII") << int(Kind::Contains) << "üß" << QStringList{"Grüße"};
    // The empty list stands for all rows of tricky; textsMatchThemselves() fills it in. A row
    // expecting no match cannot be written this way.
    QTest::newRow("empty matches all") << int(Kind::Contains) << "" << QStringList();
    QTest::newRow("prefix") << int(Kind::StartsWith) << "100" << QStringList{"100%", "1000"};
    QTest::newRow("prefix with a wildcard") << int(Kind::StartsWith) << "100%" << QStringList{"100%"};
    QTest::newRow("prefix of a non-ASCII text") << int(Kind::StartsWith) << "Grü" << QStringList{"Grüße"};
    // A prefix search done as a range must not end at x followed by the highest code point:
    // x\U0010FFFFy is longer than that bound, sorts after it and would be lost.
    QTest::newRow("prefix before the last code point")
        << int(Kind::StartsWith) << "x" << QStringList{"x\U0010FFFFy", "x"};
    // The number alone is tested, so the UPC-A row comes with the two EAN-13 ones.
    QTest::newRow("exact") << int(Kind::Equals) << "4006381333931"
                           << QStringList{"4006381333931", "4006381333931", "4006381333931"};
}

void TestQueryReader::textsMatchThemselves()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    m_fixture.addRows(tricky);
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.tests << FieldTest{number, Kind(kind), text};
    if (expected.isEmpty())
        for (const QStringList& row : tricky)
            expected << row[0];
    // Without a mark the page starts at the first row; then come the rows to pass over and the
    // most to give. 100 is more than the 16 rows of tricky, so this page is the whole result.
    QCOMPARE(numbers(reader.rows(query, nullptr, 0, 100)), expected);
    QCOMPARE(reader.count(query), expected.size());
}

void TestQueryReader::pagesFollowEveryOrder_data()
{
    QTest::addColumn<QString>("sortField");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<bool>("byRowTest"); // the filter a test of each row, which SQL does not see
    // Four orders, two directions and three filters make 24 rows. The filter number becomes two
    // flags: 1 is a test put in SQL, 2 the same condition as a row test, and both must give the
    // same pages.
    for (const QString& field : {QString(), number, type, stamp})
        for (bool descending : {false, true})
            for (int filtered : {0, 1, 2})
                QTest::addRow("%s %s%s", field.isEmpty() ? "key" : qPrintable(field), descending ? "desc" : "asc",
                              filtered == 0   ? ""
                              : filtered == 1 ? " filtered"
                                              : " row-tested")
                    << field << descending << (filtered > 0) << (filtered == 2);
}

// Every row once, in the order of the field and then the key, whether read a page at a time
// forwards from each page's last row or backwards from the end; missing values together.
void TestQueryReader::pagesFollowEveryOrder()
{
    QFETCH(QString, sortField);
    QFETCH(bool, descending);
    QFETCH(bool, filtered);
    QFETCH(bool, byRowTest);
    QList<QStringList> rows;
    // Each field repeats with its own period, so sorting by it leaves ties for the key to settle:
    // rows 0 and 7 share 2026-12-01. Every fourth row has no type.
    for (int i = 0; i < 23; ++i)
        rows << QStringList{QString("n%1").arg(i % 5), i % 4 == 0 ? QString() : QString("t%1").arg(i % 3),
                            QString("2026-12-%1").arg(i % 7 + 1, 2, 10, QChar('0'))};
    m_fixture.addRows(rows);
    // Missing values are stored as NULL.
    dataset::execute(m_fixture.db(), "UPDATE output SET \"Barcode type\" = NULL WHERE \"Barcode type\" = ''", {},
                     "nulls");
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.sortField = sortField;
    query.descending = descending;
    // The row test gets its values in the order of its own field list, not the table's: values[1]
    // is the number because it is named second.
    if (filtered && byRowTest)
        query.rowTest = {{stamp, number}, [](const QStringList& values) { return values[1] != "n2"; }};
    else if (filtered)
        query.tests << FieldTest{number, Kind::NotEquals, "n2"};

    QVector<int> expected; // row numbers
    for (int i = 0; i < rows.size(); ++i)
        if (!filtered || rows[i][0] != "n2")
            expected << i;
    // The empty sort field is not in the list and gives -1. The comparison then calls all rows
    // equal, and the stable sort leaves them in key order.
    const int column = QStringList{number, type, stamp}.indexOf(sortField);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        if (column < 0)
            return false;
        const QString& x = rows[a][column];
        const QString& y = rows[b][column];
        // Missing values come first; texts by their bytes.
        return (x.isEmpty() != y.isEmpty()) ? x.isEmpty() : x.toUtf8() < y.toUtf8();
    });
    // Reversing turns the ties round too, so the key descends with the field: row 7 comes before
    // row 0, and missing values come last.
    if (descending)
        std::reverse(expected.begin(), expected.end());
    // Number and timestamp together name a row: i % 5 and i % 7 repeat as a pair only after 35
    // rows, and there are 23. A row skipped or read twice therefore shows.
    QStringList want;
    for (int i : expected)
        want << rows[i][0] + "/" + rows[i][2];

    const auto describe = [](const QVector<QueryRow>& page) {
        QStringList result;
        for (const QueryRow& row : page)
            result << row.values[0].toString() + "/" + row.values[2].toString();
        return result;
    };
    QStringList forwards;
    QVector<QueryRow> page = reader.rows(query, nullptr, 0, 4);
    while (!page.isEmpty()) {
        forwards << describe(page);
        // The mark is copied, since assigning the next page replaces the rows it comes from. Read
        // forwards, a mark's own row is at offset 0, so the next page starts at offset 1.
        const dataset::RowMark last = page.back().mark;
        page = reader.rows(query, &last, 1, 4);
    }
    QCOMPARE(forwards, want);

    QStringList backwards;
    // From the end, no mark means the last five rows. They still come in the order of the query,
    // so each page is put in front of those already read.
    page = reader.rows(query, nullptr, 0, 5, true);
    while (!page.isEmpty()) {
        backwards = describe(page) + backwards;
        const dataset::RowMark first = page.front().mark;
        // Backwards the mark's own row is left out, so the offset is 0 here where the forward loop
        // needs 1.
        page = reader.rows(query, &first, 0, 5, true);
    }
    QCOMPARE(backwards, want);
    // A page read from a mark with an offset is the page read from the start.
    const dataset::RowMark third = reader.rows(query, nullptr, 2, 1).front().mark;
    // The mark is row 2 and three rows are passed over, so the page starts at row 5.
    QCOMPARE(describe(reader.rows(query, &third, 3, 4)), want.mid(5, 4));
    // The survey's marks stand where the pages put their rows, across the missing values too.
    const dataset::QuerySurvey survey = reader.survey(query, 3);
    QCOMPARE(survey.count, want.size());
    // One mark for rows 0, 3, 6 and so on, rounded up: 23 rows give 8 marks, the 18 left by the
    // filter give 6.
    QCOMPARE(qsizetype(survey.marks.size()), (want.size() + 2) / 3);
    for (std::size_t i = 0; i < survey.marks.size(); ++i)
        QCOMPARE(describe(reader.rows(query, &survey.marks[i], 0, 1)), want.mid(qsizetype(i) * 3, 1));
}

void TestQueryReader::theSurveyCountsAndMarksEveryStep()
{
    m_fixture.addNumberedRows(50);
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.tests << FieldTest{number, Kind::StartsWith, "code1"}; // code1, code10..19
    query.sortField = stamp;
    query.descending = true;
    // Eleven matches in steps of four put marks on rows 0, 4 and 8.
    const dataset::QuerySurvey survey = reader.survey(query, 4);
    QCOMPARE(survey.count, 11);
    QCOMPARE(survey.marks.size(), std::size_t(3));
    const QVector<QueryRow> all = reader.rows(query, nullptr, 0, 100);
    for (std::size_t i = 0; i < survey.marks.size(); ++i) {
        QCOMPARE(survey.marks[i].key, all[int(i) * 4].mark.key);
        // The sort value matters as much as the key: a page that starts from a mark in a sorted
        // query finds its place by both.
        QCOMPARE(survey.marks[i].sortValue, all[int(i) * 4].mark.sortValue);
    }
}

// Rows a row test refuses are skipped a chunk of rows at a time: pages, counts and marks cross
// the chunks' ends, a deletion takes only the rows that pass, and a cancel stops the scan.
void TestQueryReader::aRowTestScansInChunks()
{
    m_fixture.addNumberedRows(4500);
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.rowTest = {{number}, [](const QStringList& values) { return values[0].endsWith('7'); }};
    QCOMPARE(reader.count(query), 450);
    // Match k is code(10k + 7), which gives the numbers below: 300 is code3007.
    const QVector<QueryRow> all = reader.rows(query, nullptr, 0, 1000);
    QCOMPARE(all.size(), 450);
    QCOMPARE(all[300].values[0].toString(), "code3007");
    // Match 100 and 250 more is match 350, code3507, so the offset counts rows that pass the test
    // and not rows scanned.
    QCOMPARE(numbers(reader.rows(query, &all[100].mark, 250, 2)), (QStringList{"code3507", "code3517"}));
    // Match 400 is code4007; read backwards it is left out, and the two before it come in
    // ascending order.
    QCOMPARE(numbers(reader.rows(query, &all[400].mark, 0, 2, true)), (QStringList{"code3987", "code3997"}));
    // Marks fall on matches 0, 200 and 400.
    const dataset::QuerySurvey survey = reader.survey(query, 200);
    QCOMPARE(survey.count, 450);
    QCOMPARE(survey.marks.size(), std::size_t(3));
    QCOMPARE(survey.marks[2].key, all[400].mark.key);
    const qint64 guess = reader.estimate(query);
    // The estimate need not be exact, only of the right size: 450 rows really match.
    QVERIFY2(guess > 200 && guess < 1000, qPrintable(QString::number(guess)));
    reader.cancel();
    QVERIFY_THROWS_EXCEPTION(dataset::DatabaseError, reader.count(query));
    reader.resetCancel();
    // Deleting with a row test must spare the rows the test refuses: 4500 - 450 = 4050 remain.
    QCOMPARE(reader.removeMatching(query), 450);
    QCOMPARE(reader.count({}), 4050);
    // A field named only by the row test is checked as well, so an unknown one fails the count.
    query.rowTest.fields = QStringList{"Colour"};
    QVERIFY_THROWS_EXCEPTION(dataset::DatabaseError, reader.count(query));
}

void TestQueryReader::repeatedRowsShareNumberAndType()
{
    m_fixture.addRows(tricky);
    // Two rows alike in number with no type at all: missing types count as equal here, so both are
    // repeated.
    m_fixture.addRows({{"abc", QString(), "t"}, {"abc", QString(), "u"}});
    dataset::execute(m_fixture.db(), "UPDATE output SET \"Barcode type\" = NULL WHERE \"Barcode type\" = ''", {},
                     "nulls");
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.repeatedFields = QStringList{number, type};
    // The UPC-A row and the abc of type Code 128 stay out, since each shares its number but not
    // its type with another row.
    QCOMPARE(numbers(reader.rows(query, nullptr, 0, 100)),
             (QStringList{"4006381333931", "4006381333931", "abc", "abc"}));
    query.tests << FieldTest{type, Kind::Equals, "EAN-13"};
    QCOMPARE(reader.count(query), 2);
}

void TestQueryReader::theFirstRowsAmongPrefixedOnes()
{
    m_fixture.addNumberedRows(30);
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.tests << FieldTest{number, Kind::Contains, "e2"};
    query.descending = true;
    QVector<QueryRow> rows;
    // Eleven rows start with code2, within the bound of 20, so the call succeeds and gives the
    // first three in the query's descending order.
    QVERIFY(reader.prefixedRows(query, number, "code2", 20, 3, rows));
    QCOMPARE(numbers(rows), (QStringList{"code29", "code28", "code27"}));
    // All 30 rows start with code, more than 20, so the call declines.
    QVERIFY(!reader.prefixedRows(query, number, "code", 20, 3, rows));
}

void TestQueryReader::indexesServePrefixAndSortedPages()
{
    if (testsupport::onPostgres)
        QSKIP("The plans are SQLite's; PostgreSQL's planner picks by its statistics.");
    m_fixture.addNumberedRows(100);
    dataset::execute(m_fixture.db(), "CREATE INDEX by_number ON output (\"Barcode number\")", {}, "index");
    dataset::execute(m_fixture.db(), "CREATE INDEX by_stamp ON output (\"Timestamp\")", {}, "index");
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.tests << FieldTest{number, Kind::StartsWith, "code4"};
    const dataset::QuerySql prefix(query, reader.target());
    // Reads SQLite's own plan for the statement: the prefix has to be put in a form that lets the
    // index on the number narrow the search.
    QVERIFY2(reader.plan(prefix.rows(nullptr, false, false, 10)).contains("INDEX by_number"),
             qPrintable(reader.plan(prefix.rows(nullptr, false, false, 10))));
    RowQuery sorted;
    sorted.sortField = stamp;
    sorted.descending = true;
    const dataset::RowMark mark{"ts5", 6};
    const QString plan = reader.plan(dataset::QuerySql(sorted, reader.target()).rows(&mark, false, false, 10));
    // SEARCH means SQLite seeks to the mark and does not walk all rows before it; a TEMP B-TREE
    // would mean it sorts the matches anew for each page.
    QVERIFY2(plan.contains("SEARCH") && plan.contains("INDEX by_stamp") && !plan.contains("TEMP B-TREE"),
             qPrintable(plan));
}

void TestQueryReader::aCancelledSearchFailsAndTheNextRuns()
{
    m_fixture.addNumberedRows(10);
    QueryReader reader("scanlet", "output.db");
    // Cancelled with nothing running: the cancel holds for the next statement and lasts until
    // resetCancel(), so one that falls between two statements is not lost.
    reader.cancel();
    QVERIFY_THROWS_EXCEPTION(dataset::DatabaseError, reader.count({}));
    reader.resetCancel();
    QCOMPARE(reader.count({}), 10);
}

void TestQueryReader::removeAndUpdateByKey()
{
    m_fixture.addNumberedRows(5);
    QueryReader reader("scanlet", "output.db");
    // Keys come from a read, and they stay good while rows go: the update and the removal both use
    // marks from this one page.
    const QVector<QueryRow> rows = reader.rows({}, nullptr, 0, 5);
    QCOMPARE(reader.update(rows[1].mark.key, {type}, {"Code 39"}), 1);
    QCOMPARE(reader.remove({rows[0].mark.key, rows[2].mark.key, rows[4].mark.key}), 3);
    QCOMPARE(m_fixture.rows(), (QList<QStringList>{{"code1", "Code 39", "ts1"}, {"code3", "EAN-13", "ts3"}}));
}

void TestQueryReader::anUnknownFieldIsNamed()
{
    QueryReader reader("scanlet", "output.db");
    RowQuery query;
    query.sortField = "Colour";
    // Caught by hand, not with QVERIFY_THROWS_EXCEPTION, because the message is checked too: it
    // has to name the field in quotes.
    try {
        reader.rows(query, nullptr, 0, 1);
        QFAIL("no error");
    } catch (const dataset::DatabaseError& error) {
        QVERIFY2(QString(error.what()).contains("\"Colour\""), error.what());
    }
}

// Another owner's PostgreSQL table: searched all the same; its indexes are statements to ask for.
void TestQueryReader::anotherOwnersTableIsSearchedAndIndexesAreAskedFor()
{
    if (!testsupport::onPostgres)
        QSKIP("Table owners are PostgreSQL's.");
    m_fixture.addNumberedRows(3);
    const QSqlDatabase db = m_fixture.db();
    // The result is not looked at: PostgreSQL roles belong to the whole server, not to one
    // database, so the role may exist from an earlier run.
    QSqlQuery(db).exec("CREATE ROLE clerk LOGIN");
    // Only reading is granted, which is why the search works while creating an index and removing
    // rows fail below.
    dataset::execute(db, "GRANT SELECT ON output TO clerk", {}, "grant");
    // The same database under a second alias; only the name and the user differ, so the reader
    // connects as clerk.
    dataset::AliasDefinition clerk = m_fixture.alias();
    clerk.name = "clerk";
    clerk.user = "clerk";
    dataset::defineAlias(clerk);
    QueryReader reader("clerk", "output.db");
    RowQuery query;
    query.tests << FieldTest{number, Kind::StartsWith, "code1"};
    QCOMPARE(numbers(reader.rows(query, nullptr, 0, 10)), QStringList{"code1"});
    dataset::FieldIndexes indexes(reader);
    QVERIFY2(indexes.whyNotCreatable().contains("belongs to"), qPrintable(indexes.whyNotCreatable()));
    const QList<dataset::FieldIndexes::Index> missing = indexes.missing(reader.target().fields);
    QCOMPARE(missing.size(), 3);
    // The statement has to suit the reader's order: COLLATE "C" compares texts by their bytes, and
    // the key after the field settles ties, so sorted pages can follow the index.
    QCOMPARE(missing[0].createSql,
             "CREATE INDEX \"output_by_barcode_number\" ON \"output\" (\"Barcode number\" COLLATE \"C\", \"id\")");
    QVERIFY_THROWS_EXCEPTION(dataset::DatabaseError, indexes.create(missing[0]));
    QVERIFY_THROWS_EXCEPTION(dataset::DatabaseError, reader.removeMatching(query));
    // Counted through the fixture's own connection: the refused removal took nothing.
    QCOMPARE(m_fixture.rows().size(), 3);
}

QTEST_GUILESS_MAIN(TestQueryReader)
#include "TestQueryReader.moc"
