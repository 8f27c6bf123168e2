// The preview's rows: read by their number in the report's order, laid out a page at a time, and
// one state of the table however other programs write meanwhile.
#include "DatasetFixture.h"

#include "reportengine/PagePainter.h"
#include "reportengine/ReportPages.h"
#include "reportengine/ReportSnapshot.h"

#include <QTest>

using namespace reportengine;

namespace
{

ReportDefinition definition(const QByteArray& json)
{
    return parseDefinition(json, "snapshot.rpt");
}

// The three report and list definitions select plain rows, so the snapshot has to return as many
// rows as the table holds unless a selection leaves some out.
const QByteArray Grouped = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "report",
    "columns": ["Barcode number", "Timestamp"], "group": {"field": "Barcode type", "heading": "Type"}})";
const QByteArray Listed = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "list",
    "columns": ["Barcode number", "Barcode type"]})";
// Groups as Grouped does but asks for descending numbers, so within a group the row added last
// comes first.
const QByteArray Sorted = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "report",
    "columns": ["Barcode number"], "group": {"field": "Barcode type", "heading": "Type"},
    "order": [{"field": "Barcode number", "descending": true}]})";
// Counting by type folds the table into one row for each type. Seven added rows or more therefore
// give three rows here, however many there are.
const QByteArray Counted = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "aggregate",
    "groupBy": ["Barcode type"], "columns": ["Barcode type", {"aggregate": "count", "heading": "n"}]})";
const QByteArray Labels = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "labels",
    "columns": [{"field": "Barcode number", "symbol": true}]})";

// Three groups of uneven size, interleaved, the largest spanning several of the snapshot's marks,
// and one empty type.
void addRows(testsupport::DatasetFixture& table, int count)
{
    QList<QStringList> rows;
    for (int i = 0; i < count; ++i) {
        // Seven rows make one round: 0 to 3 are EAN-13, 4 and 5 are UPC-A, 6 has an empty type.
        // Row 41 becomes "000041" with 41 % 7 = 6, so no type; 5000 rows split into 2858, 1428 and
        // 714. The padding to six digits makes text order equal number order.
        const int kind = i % 7;
        rows.append({QString("%1").arg(i, 6, 10, QChar('0')), kind < 4 ? "EAN-13" : kind < 6 ? "UPC-A" : "", "t"});
    }
    table.addRows(rows);
}

// One pass from the first row to the last, the reference that reads by number are compared with.
// The same Row is filled again for each step, so the vector keeps copies.
std::vector<Row> everyRow(ReportSnapshot& snapshot)
{
    std::vector<Row> rows;
    const std::unique_ptr<RowSource> source = snapshot.everyRow();
    Row row;
    while (source->next(row))
        rows.push_back(row);
    return rows;
}

// Row i of read has to equal row first + i of all, in its cells and its group. A read that runs
// past the end of all fails instead of indexing beyond it. An empty read matches whatever all
// holds, so a caller to whom the count matters compares sizes as well.
bool sameRows(const std::vector<Row>& read, const std::vector<Row>& all, size_t first)
{
    for (size_t i = 0; i < read.size(); ++i)
        if (first + i >= all.size() || read[i].cells != all[first + i].cells || read[i].group != all[first + i].group)
            return false;
    return true;
}

// The lines of every page, as printing lays them out from one pass over the rows.
std::vector<std::vector<Line>> printedPages(ReportSnapshot& snapshot, int linesPerPage)
{
    // Starting with one page means that a report without a single line still counts as one page.
    std::vector<std::vector<Line>> pages(1);
    LineBuilder builder(snapshot.definition());
    // A new page is opened only when a line arrives for a full one. With 10 lines to a page, 20
    // lines make two pages and no empty third.
    const auto place = [&](const Line& line) {
        if (int(pages.back().size()) == linesPerPage)
            pages.emplace_back();
        pages.back().push_back(line);
    };
    const std::unique_ptr<RowSource> rows = snapshot.everyRow();
    Row row;
    while (rows->next(row))
        builder.add(row, place);
    // The lines that finish puts out go through the same place, so they continue the last page or
    // open a new one like the others.
    builder.finish(place);
    return pages;
}

// Compares what a reader would see of a line: its kind, cells and text. The sizes come first
// because the loop indexes b by the length of a.
bool sameLines(const std::vector<Line>& a, const std::vector<Line>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].cells != b[i].cells || a[i].text != b[i].text)
            return false;
    return true;
}

} // namespace

class TestReportSnapshot : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void rowsByNumberFollowTheReportsOrder_data();
    void rowsByNumberFollowTheReportsOrder();
    void pagesShowWhatPrintingLaysOut_data();
    void pagesShowWhatPrintingLaysOut();
    void oneStateOfTheTableWhateverOthersWrite();

  private:
    std::unique_ptr<testsupport::DatasetFixture> m_table;
};

// Qt Test runs this before every test function and again before every data row, so each case
// starts from a table of its own filling.
void TestReportSnapshot::init()
{
    SKIP_WITHOUT_BACKEND();
    // The new fixture is built before the assignment destroys the one from the previous case; the
    // table is reset after both.
    m_table = std::make_unique<testsupport::DatasetFixture>();
    m_table->reset();
}

void TestReportSnapshot::rowsByNumberFollowTheReportsOrder_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("selection");
    QTest::newRow("groups, by key") << Grouped << "";
    QTest::newRow("groups, by key, selected") << Grouped << "{Barcode type} <> 'UPC-A'";
    QTest::newRow("list, by key") << Listed << "";
    QTest::newRow("sorted, by number") << Sorted << "";
    QTest::newRow("aggregate, by number") << Counted << "";
}

// Windows that start and end inside groups, across them, on and beside the marks, and past the end.
void TestReportSnapshot::rowsByNumberFollowTheReportsOrder()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, selection);
    addRows(*m_table, 5000);
    ReportSnapshot snapshot(definition(json), parseSelectionFormula(selection));
    // Read in sequence from the same snapshot, so a difference below comes from finding rows by
    // number and not from other data.
    const std::vector<Row> all = everyRow(snapshot);
    QCOMPARE(snapshot.rowCount(), qint64(all.size()));
    // The groups must account for every row exactly once. This is checked for the list and the
    // aggregate too, whose definitions name no group.
    qint64 inGroups = 0;
    for (const ReportSnapshot::Group& group : snapshot.groups())
        inGroups += group.rows;
    QCOMPARE(inGroups, qint64(all.size()));
    const qint64 step = ReportSnapshot::surveyStep;
    for (const qint64 first : {qint64(0), qint64(1), step - 1, step, 2 * step + 5, snapshot.rowCount() / 2,
                               snapshot.rowCount() - 3, snapshot.rowCount() + 10}) {
        const std::vector<Row> read = snapshot.rows(first, 60);
        // With 5000 rows a window from 0 gives 60 rows, one from 4997 gives 3, and one from 5010
        // would give -10, which the clamp turns into 0.
        QCOMPARE(qint64(read.size()), std::clamp(qint64(all.size()) - first, qint64(0), qint64(60)));
        QVERIFY2(sameRows(read, all, size_t(first)), qPrintable(QString("from row %1").arg(first)));
    }
    // A single read over the whole report has to cross every mark without dropping or repeating a
    // row.
    const std::vector<Row> whole = snapshot.rows(0, snapshot.rowCount());
    QCOMPARE(whole.size(), all.size());
    QVERIFY(sameRows(whole, all, 0));
}

void TestReportSnapshot::pagesShowWhatPrintingLaysOut_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("rows");
    QTest::newRow("groups") << Grouped << 3000;
    QTest::newRow("groups, one page") << Grouped << 20;
    QTest::newRow("list") << Listed << 3000;
    QTest::newRow("aggregate") << Counted << 3000;
    QTest::newRow("empty") << Grouped << 0;
}

// Pages are numbered from 1 and printed is indexed from 0, so page 1 is compared with printed[0].
// When there is a single page the list of pages becomes 1, 1, 1, 2, 0, 1, and the bounds test
// drops the 2 and the 0.
void TestReportSnapshot::pagesShowWhatPrintingLaysOut()
{
    QFETCH(QByteArray, json);
    QFETCH(int, rows);
    addRows(*m_table, rows);
    const ReportContext context{definition(json), "Title", QDateTime()};
    ReportSnapshot snapshot(context.definition, {});
    ReportPages pages(context, snapshot);
    // The page length comes from the painter for the same context and paper, so printedPages
    // breaks its pages where the preview should.
    const int linesPerPage = PagePainter(context, paperOf(context.definition).size(QPageSize::Point)).linesPerPage();
    const std::vector<std::vector<Line>> printed = printedPages(snapshot, linesPerPage);
    QCOMPARE(pages.pageCount(), int(printed.size()));
    // Backwards and forwards, as a reader pages, past what the pages keep.
    for (int page : {pages.pageCount(), 1, pages.pageCount() / 2 + 1, 2, pages.pageCount() - 1, 1})
        if (page >= 1 && page <= pages.pageCount())
            QVERIFY2(sameLines(pages.lines(page), printed[size_t(page - 1)]), qPrintable(QString("page %1").arg(page)));
}

// Once read, the snapshot holds: counts, rows far on, pages and a read from the start all show the
// table as it was, while another connection deletes, changes and adds rows.
void TestReportSnapshot::oneStateOfTheTableWhateverOthersWrite()
{
    addRows(*m_table, 3000);
    const ReportContext context{definition(Grouped), "Title", QDateTime()};
    ReportSnapshot snapshot(context.definition, {});
    // This read comes before the other connection writes, so it fixes both the state to be held
    // and the rows to compare with.
    const std::vector<Row> before = everyRow(snapshot);
    ReportPages pages(context, snapshot);
    const int pageCount = pages.pageCount();
    const std::vector<Line> lastPage = pages.lines(pageCount);

    QSqlDatabase other = m_table->db();
    // PostgreSQL tables have no rowid, so the key column is named there.
    const QString key = testsupport::onPostgres ? "id" : "rowid";
    dataset::execute(other, "DELETE FROM output WHERE " + key + " % 3 = 0", {}, "delete");
    dataset::execute(other, "UPDATE output SET \"Barcode number\" = 'changed'", {}, "update");
    // These rows carry the numbers 000000 to 000499 a second time, in a table whose older rows now
    // all read "changed".
    addRows(*m_table, 500);

    QCOMPARE(snapshot.rowCount(), qint64(before.size()));
    QVERIFY(sameRows(snapshot.rows(2000, 100), before, 2000));
    // A second ReportPages is used because the first may still keep the last page from before the
    // writes.
    ReportPages again(context, snapshot);
    QCOMPARE(again.pageCount(), pageCount);
    QVERIFY(sameLines(again.lines(pageCount), lastPage));
    const std::vector<Row> after = everyRow(snapshot);
    QCOMPARE(after.size(), before.size());
    QVERIFY(sameRows(after, before, 0));

    // A snapshot made now sees the writes: 3000 rows less every third leaves 2000, and the 500
    // added make 2500. This also shows that the writes took effect, without which the checks above
    // would prove nothing.
    ReportSnapshot later(context.definition, {});
    QCOMPARE(later.rowCount(), 2500);
}

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestReportSnapshot)
#include "TestReportSnapshot.moc"
