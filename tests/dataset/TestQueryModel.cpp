// The matches of a query for a view: pages read in the background, counted exactly, the latest
// query alone answered, rows edited, deleted and added by another program.
#include "DatasetTest.h"

#include "dataset/QueryModel.h"

#include <QSignalSpy>
#include <QTest>

using dataset::FieldTest;
using dataset::QueryModel;
using dataset::RowQuery;

namespace
{

const QString number = "Barcode number";

// Asks for the cell until its page is in.
QString cell(QueryModel& model, int row, int column = 0)
{
    const QModelIndex index = model.index(row, column);
    QVariant value = model.data(index);
    // data() gives a null value while the page is being read, and qWait() runs the event loop that
    // lets it arrive. After about five seconds the loop gives up and returns an empty text, so a
    // lost page fails a comparison and does not hang the test. A cell that is truly null costs the
    // full wait.
    for (int waited = 0; value.isNull() && waited < 5000; waited += 5) {
        QTest::qWait(5);
        value = model.data(index);
    }
    return value.toString();
}

RowQuery containing(const QString& text)
{
    RowQuery query;
    query.tests << FieldTest{number, FieldTest::Kind::Contains, text};
    return query;
}

} // namespace

// Drives QueryModel as a view would: set a query, let the event loop run until the count or the
// row count is right, then read cells through cell(). Rows added through the fixture go past the
// model, which stands for another program writing to the table.
class TestQueryModel : public testsupport::DatasetTest
{
    Q_OBJECT
  private slots:
    void aLongResultIsCountedAndReadAnywhere();
    void onlyTheLatestQueryIsAnswered();
    void rowsThatStartWithTheTextComeFirst();
    void anEditIsPostedOrCancelledAsARow();
    void deletionsAndOtherProgramsRowsShow();
    void aRefreshKeepsThePlacesUntilRecounted();
};

void TestQueryModel::aLongResultIsCountedAndReadAnywhere()
{
    m_fixture.addNumberedRows(10000);
    QueryModel model("scanlet", "output.db");
    RowQuery query = containing("7");
    query.sortField = number;
    query.descending = true;
    model.setQuery(query);
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown(), 10000);
    // 10000 numbers less the 9^4 = 6561 written without a 7 leaves 3439.
    QCOMPARE(model.matches(), 3439); // the numbers below 10000 with a 7
    QCOMPARE(model.rowCount(), 3439);
    QCOMPARE(cell(model, 0), "code9997"); // texts sort by their bytes
    // By bytes code1007 comes before code107 and code7, so it is last when descending.
    QCOMPARE(cell(model, 3438), "code1007");
    QCOMPARE(cell(model, 2000), model.rowsAt(2000, 1).value(0).values.value(0).toString());
}

void TestQueryModel::onlyTheLatestQueryIsAnswered()
{
    m_fixture.addNumberedRows(3000);
    QueryModel model("scanlet", "output.db");
    // The queries are set without a turn of the event loop between them, so earlier ones are still
    // unanswered when the last one replaces them.
    for (int i = 0; i < 200; ++i)
        model.setQuery(containing(QString::number(i)));
    model.setQuery(containing("2999"));
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown(), 5000);
    QCOMPARE(model.matches(), 1);
    QCOMPARE(cell(model, 0), "code2999");
    // A late answer could only show while the event loop runs, hence the wait before the row count
    // is compared again.
    QTest::qWait(100); // nothing stale arrives later
    QCOMPARE(model.rowCount(), 1);
}

void TestQueryModel::rowsThatStartWithTheTextComeFirst()
{
    m_fixture.addRows({{"x40063", "EAN-13", "a"}, {"40063", "EAN-13", "b"}, {"400631", "EAN-13", "c"}});
    QueryModel model("scanlet", "output.db");
    model.setPrefixField(number);
    QSignalSpy pages(&model, &QueryModel::pageRead);
    model.setQuery(containing("40063"));
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown(), 5000);
    QVERIFY(pages.size() >= 1);
    QCOMPARE(model.rowCount(), 3);
    // Once counted, the rows stand in the order they were added, so x40063, which merely contains
    // the text, is row 0.
    QCOMPARE((QStringList{cell(model, 0), cell(model, 1), cell(model, 2)}), (QStringList{"x40063", "40063", "400631"}));
}

void TestQueryModel::anEditIsPostedOrCancelledAsARow()
{
    m_fixture.addNumberedRows(3);
    QueryModel model("scanlet", "output.db");
    // No query is set: a new model shows the whole table by itself.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 5000);
    // Waits for the last row, so the plain data() and setData() calls below do not meet a page
    // still being read.
    cell(model, 2);
    QVERIFY(model.setData(model.index(0, 1), "Code 39"));
    QVERIFY(model.setData(model.index(0, 2), "now"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), "I");
    // Both changed fields go back together, and the table never saw either of them.
    model.cancel();
    QCOMPARE(model.data(model.index(0, 1)).toString(), "EAN-13");
    QCOMPARE(m_fixture.rows().value(0), (QStringList{"code0", "EAN-13", "ts0"}));
    QVERIFY(model.setData(model.index(1, 1), "Code 39"));
    QVERIFY(model.setData(model.index(2, 1), "UPC-A")); // leaving the row posts it
    QCOMPARE(m_fixture.rows().value(1), (QStringList{"code1", "Code 39", "ts1"}));
    // Row 1 was written when row 2 was touched; row 2 itself stays pending until post().
    QCOMPARE(model.editedRow(), 2);
    QVERIFY(model.post());
    QCOMPARE(m_fixture.rows().value(2), (QStringList{"code2", "UPC-A", "ts2"}));
    QCOMPARE(model.data(model.index(2, 1)).toString(), "UPC-A");
}

void TestQueryModel::deletionsAndOtherProgramsRowsShow()
{
    m_fixture.addNumberedRows(5);
    QueryModel model("scanlet", "output.db");
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 5, 5000);
    cell(model, 4);
    // Rows are named by key, not by position, since positions shift as rows go: without code1 and
    // code3, row 1 is code2.
    QCOMPARE(model.removeKeys({model.rowsAt(1, 1).value(0).mark.key, model.rowsAt(3, 1).value(0).mark.key}), 2);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 5000);
    QCOMPARE(cell(model, 1), "code2");
    m_fixture.addNumberedRows(2, "new");
    m_fixture.closeConnection();
    model.refreshIfChanged();
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 5, 5000);
    QCOMPARE(cell(model, 4), "new1");
    model.setQuery(containing("new"));
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown(), 5000);
    // Takes out what the query matches, new0 and new1, and leaves code0, code2 and code4.
    QCOMPARE(model.removeMatches(), 2);
    QCOMPARE(m_fixture.rows().size(), 3);
}

// A refresh keeps the count and the rows' places until they are surveyed again: nothing jumps.
void TestQueryModel::aRefreshKeepsThePlacesUntilRecounted()
{
    m_fixture.addNumberedRows(5000);
    QueryModel model("scanlet", "output.db");
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown(), 5000);
    QCOMPARE(cell(model, 4500), "code4500");
    m_fixture.addNumberedRows(10, "new");
    m_fixture.closeConnection();
    // The spies start after the first count, so the filling of the model is not held against the
    // refresh.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.refreshIfChanged();
    // Compared before the event loop has run: the old count must still stand right after the
    // refresh.
    QCOMPARE(model.rowCount(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 5010, 5000);
    QCOMPARE(cell(model, 5009), "new9");
    QCOMPARE(cell(model, 4500), "code4500");
    // The ten rows have to arrive as insertions alone; a removal or a reset would cost a view its
    // place.
    QCOMPARE(removed.size() + reset.size(), 0);
}

QTEST_GUILESS_MAIN(TestQueryModel)
#include "TestQueryModel.moc"
