/*
 * Checks that rows read ahead in the background reach the writer complete, in order and with the
 * reader's failures, using a plain TableReader as the measure. Each test resets and fills the
 * table first, then builds BackgroundRows from a definition and pulls rows with next(). The last
 * constructor argument is true only in the test that asks for counts before the first row.
 */
#include "BackgroundRows.h"
#include "DatasetFixture.h"

#include "reportengine/ReportError.h"
#include "reportengine/TableReader.h"

#include <QTest>

using namespace reportengine;

namespace
{

ReportDefinition definition(const QByteArray& json)
{
    return parseDefinition(json, "background.rpt");
}

const QByteArray Barcodes = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "list",
                                "columns": ["Barcode number", "Timestamp"]})";

} // namespace

class TestBackgroundRows : public QObject
{
    Q_OBJECT
  private slots:
    void init() { SKIP_WITHOUT_BACKEND(); }
    void handsOverEveryRowInOrder();
    void countsBeforeTheRows();
    void stopsWhenTheWriterStopsEarly();
    void throwsTheReaderFailureWhereRowsAreAsked();
};

// Far more rows than wait in between, so the reader waits for the writer many times.
void TestBackgroundRows::handsOverEveryRowInOrder()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addNumberedRows(6000);
    const ReportDefinition barcodes = definition(Barcodes);
    // A second reader over the same definition supplies the expected rows, one for one.
    TableReader direct(barcodes, {});
    BackgroundRows background(barcodes, {}, false);
    Row expected;
    Row row;
    qint64 rows = 0;
    while (direct.next(expected)) {
        QVERIFY(background.next(row));
        QCOMPARE(row.cells, expected.cells);
        ++rows;
        if (rows % 2000 == 0)
            QTest::qWait(20); // a slow writer
    }
    // The loop ends with the direct reader, so this call shows that the background one has nothing
    // left over. The count then rules out that both stopped early.
    QVERIFY(!background.next(row));
    QCOMPARE(rows, 6000);
}

void TestBackgroundRows::countsBeforeTheRows()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addNumberedRows(10, "a");
    // The same ten numbers again: 20 rows fall into 10 groups of 2, so a0 comes out with the count
    // "2".
    table.addNumberedRows(10, "a");
    BackgroundRows rows(definition(R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "aggregate",
                                       "groupBy": ["Barcode number"], "columns": ["Barcode number",
                                       {"aggregate": "count"}]})"),
                        {}, true);
    QCOMPARE(rows.rowCount(), 10);
    QCOMPARE(rows.groupCount(), 1);
    Row row;
    QVERIFY(rows.next(row));
    QCOMPARE(row.cells, (QStringList{"a0", "2"}));
}

void TestBackgroundRows::stopsWhenTheWriterStopsEarly()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addNumberedRows(6000);
    QElapsedTimer timer;
    // The inner scope destroys the rows while thousands are still unread. The destructor must
    // release a reader that waits for room, and the time it takes counts towards the limit.
    timer.start();
    {
        BackgroundRows rows(definition(Barcodes), {}, false);
        Row row;
        QVERIFY(rows.next(row));
        QTest::qWait(50); // the reader fills what may wait, and waits
    }
    QVERIFY(timer.elapsed() < 10000);
}

void TestBackgroundRows::throwsTheReaderFailureWhereRowsAreAsked()
{
    testsupport::DatasetFixture table;
    table.reset();
    // Built outside the try block: the unknown field must not fail here but in next(), on the
    // caller's side.
    BackgroundRows rows(definition(R"({"data": {"alias": "scanlet", "table": "output.db"}, "columns": ["Price"]})"), {},
                        false);
    Row row;
    try {
        rows.next(row);
        QFAIL("no failure");
    } catch (const ReportError& e) {
        QVERIFY2(e.message().contains("no field \"Price\""), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestBackgroundRows)
#include "TestBackgroundRows.moc"
