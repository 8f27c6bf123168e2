#include "DatasetFixture.h"
#include "ModalAnswer.h"

#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"
#include "dataset/DataSource.h"
#include "dataset/Table.h"
#include "dataset/TableModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using dataset::DBNavigator;
using dataset::Table;
using dataset::TableModel;
using testsupport::DatasetFixture;

class TestDataControls : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelStaysConsistentThroughEveryOperation();
    void modelMatchesTheTableAfterMixedChanges();
    void lastRowOfABigTableReadsOnePage();
    void aLongTableOpensWithAGuessAndIsCountedInTheBackground();
    void farPagesAreReadFromLandmarks();
    void aFailedReadIsSaidOnce();
    void deletionsFromTheEndReachTheViewAsOneRemoval();
    void appendsInOneHandlerReachTheViewAsOneInsertion();
    void gridShowsTheFieldsAndFollowsTheTable();
    void aLongTableReachesTheViewThroughAWindow();
    void gridEditsTheCurrentRow();
    void navigatorButtonsFollowTheState();
    void navigatorDeleteAsksFirst_data();
    void navigatorDeleteAsksFirst();

  private:
    void openTable();
    static void openTable(Table& table)
    {
        table.setDatabaseName("scanlet");
        table.setTableName("output.db");
        table.open();
    }
    QString cell(int row, int column) { return m_grid->model()->index(row, column).data().toString(); }
    void click(DBNavigator::Button which) { m_navigator->button(which)->click(); }

    DatasetFixture m_fixture;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<dataset::DataSource> m_source;
    std::unique_ptr<QWidget> m_window;
    dataset::DBGrid* m_grid = nullptr;
    DBNavigator* m_navigator = nullptr;
};

void TestDataControls::initTestCase()
{
    SKIP_WITHOUT_BACKEND();
}

void TestDataControls::init()
{
    m_fixture.reset();
}

void TestDataControls::cleanup()
{
    m_window.reset();
    m_source.reset();
    m_table.reset();
    m_fixture.closeConnection();
}

void TestDataControls::openTable()
{
    m_table = std::make_unique<Table>();
    m_table->setDatabaseName("scanlet");
    m_table->setTableName("output.db");
    m_table->open();
    m_source = std::make_unique<dataset::DataSource>();
    m_source->setDataSet(m_table.get());
    m_window = std::make_unique<QWidget>();
    m_window->resize(425, 320);
    m_navigator = new DBNavigator(m_window.get());
    m_navigator->setGeometry(0, 0, 420, 25);
    m_navigator->setDataSource(m_source.get());
    m_grid = new dataset::DBGrid(m_window.get());
    m_grid->setGeometry(0, 30, 425, 273);
    m_grid->setDataSource(m_source.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDataControls::modelStaysConsistentThroughEveryOperation()
{
    m_fixture.addNumberedRows(300);
    openTable();
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_table->Last();
    m_table->Delete();
    m_table->First();
    m_table->Next();
    m_table->Delete();
    m_table->Insert();
    m_table->FieldByName("Barcode number") = "new";
    m_table->Post();
    m_table->Insert();
    m_table->Cancel();
    m_table->Edit();
    m_table->FieldByName("Barcode number") = "edited";
    m_table->Post();
    m_table->Refresh();
    QCOMPARE(m_grid->model()->rowCount(), 299);
    m_table->Last();
    while (!m_table->isEmpty()) {
        m_table->Delete();
        m_table->Last();
    }
    QTRY_COMPARE(m_grid->model()->rowCount(), 0);
}

void TestDataControls::modelMatchesTheTableAfterMixedChanges()
{
    m_fixture.addNumberedRows(1000);
    openTable();
    // Read pages at both ends and in the middle, then change rows around them.
    for (int row : {0, 999, 500, 130})
        cell(row, 0);
    m_table->moveTo(500, m_grid->tableModel()->keyAt(500));
    m_table->Delete();
    m_table->Delete();
    m_table->Last();
    m_table->Delete();
    m_table->Insert();
    m_table->FieldByName("Barcode number") = "appended";
    m_table->Post();
    m_table->First();
    m_table->Delete();

    const QList<QStringList> rows = m_fixture.rows();
    QCOMPARE(m_grid->model()->rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(cell(row, 0), rows[row][0]);
}

void TestDataControls::lastRowOfABigTableReadsOnePage()
{
    m_fixture.addNumberedRows(20000);
    openTable();
    auto* model = m_grid->tableModel();
    QTRY_COMPARE(model->rowCount(), 20000); // the first page at once, all rows once counted
    const int before = model->pagesRead();
    m_table->Last();
    QTest::qWait(0);
    m_grid->viewport()->repaint();
    QCOMPARE(cell(19999, 0), QString("code19999"));
    QVERIFY2(model->pagesRead() - before <= 3, qPrintable(QString::number(model->pagesRead() - before)));
    m_table->Delete();
    m_table->Last();
    QCOMPARE(cell(19998, 0), QString("code19998"));
    QVERIFY(model->pagesRead() - before <= 3);
}

// A long table opens with a guess at its length from its keys; the count made in the
// background then puts every row where it belongs, the current one included.
void TestDataControls::aLongTableOpensWithAGuessAndIsCountedInTheBackground()
{
    m_fixture.addNumberedRows(300);
    dataset::execute(m_fixture.db(), "DELETE FROM output WHERE \"Barcode number\" IN ('code100', 'code101')", {},
                     "delete");
    Table table;
    table.setCountInBackgroundAbove(100);
    openTable(table);
    TableModel model(&table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.estimated());
    QCOMPARE(model.rowCount(), 300); // the keys' range: the two rows gone are not yet known
    QCOMPARE(model.index(0, 0).data().toString(), QString("code0"));
    table.Last();
    QCOMPARE(table.recNo(), 299);
    QCOMPARE(table.FieldByName("Barcode number").asString(), QString("code299"));
    // Read from the end, so it stands where the guess puts it; an editor opens on it.
    QCOMPARE(model.index(297, 0).data(Qt::EditRole).toString(), QString("code297"));
    QSignalSpy counted(&table, &Table::counted);
    QVERIFY(counted.wait());
    QCOMPARE(counted.first().first().toInt(), 298);
    QVERIFY(!model.estimated());
    QCOMPARE(model.rowCount(), 298);
    QCOMPARE(table.recNo(), 297);
    QCOMPARE(model.index(297, 0).data().toString(), QString("code299"));
    QCOMPARE(model.index(100, 0).data().toString(), QString("code102"));
    // The edit goes to the row the editor was opened on, not to the one that moved into its place.
    QVERIFY(model.setData(model.index(297, 0), "edited"));
    table.Post();
    const QList<QStringList> rows = m_fixture.rows();
    QCOMPARE(rows[295][0], QString("edited"));
    QCOMPARE(rows[297][0], QString("code299"));
}

// Pages far from the start are read from the table's landmarks, a few thousand rows apart,
// which the cursor's own deletions move along: every row stands where it is.
void TestDataControls::farPagesAreReadFromLandmarks()
{
    m_fixture.addNumberedRows(10000);
    Table table;
    openTable(table);
    TableModel model(&table);
    for (int position : {10, 5000, 4096, 8192}) {
        table.moveTo(position, model.keyAt(position));
        table.Delete();
    }
    const QList<QStringList> rows = m_fixture.rows();
    QCOMPARE(model.rowCount(), rows.size());
    for (int position : {9000, 2500, 6500, 9995, 7000, 1500, 4000, 8100}) {
        const std::optional<Table::Landmark> mark = table.landmarkAtOrBefore(position);
        QVERIFY(mark && position - mark->position < 8192);
        const int pages = model.pagesRead();
        QCOMPARE(model.index(position, 0).data().toString(), rows[position][0]);
        QCOMPARE(model.pagesRead() - pages, 1);
    }
}

// A view asks for every cell it paints: a table that cannot be read must be said once, not once a cell.
void TestDataControls::aFailedReadIsSaidOnce()
{
    m_fixture.addNumberedRows(300);
    Table table;
    openTable(table);
    TableModel model(&table);
    table.recordCount();
    QCOMPARE(model.rowCount(), 300);
    QSignalSpy failures(&model, &TableModel::readFailed);
    dataset::execute(m_fixture.db(), "DROP TABLE output", {}, "drop");
    for (int row = 200; row < 260; ++row)
        QVERIFY(!model.index(row, 0).data().isValid());
    QCOMPARE(failures.count(), 0); // said at the next turn of the event loop, not from inside a paint
    QTRY_COMPARE(failures.count(), 1);
    QVERIFY2(failures.first().first().toString().contains("Cannot read the table output"),
             qPrintable(failures.first().first().toString()));
    QVERIFY(!model.index(270, 0).data().isValid());
    QTest::qWait(10);
    QCOMPARE(failures.count(), 1);
}

// A view pays for each removal in proportion to its length: row-by-row announcements would
// make Erase all quadratic.
void TestDataControls::deletionsFromTheEndReachTheViewAsOneRemoval()
{
    m_fixture.addNumberedRows(500);
    openTable();
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(m_grid->model()->rowCount(), 500);
    QSignalSpy removals(m_grid->model(), &QAbstractItemModel::rowsRemoved);
    m_table->Last();
    for (int i = 0; i < 400; ++i) {
        m_table->Delete();
        m_table->Last();
    }
    QTRY_COMPARE(m_grid->model()->rowCount(), 100);
    QCOMPARE(removals.count(), 1);
    QCOMPARE(removals.first().at(1).toInt(), 100);
    QCOMPARE(removals.first().at(2).toInt(), 499);
    QTRY_COMPARE(m_grid->currentIndex().row(), 99);
    QCOMPARE(cell(99, 0), QString("code99"));
}

// A download appends thousands of rows in one handler: the view hears of the first at once and
// of the rest, as one insertion, at the next turn of the event loop, each row where it stands.
void TestDataControls::appendsInOneHandlerReachTheViewAsOneInsertion()
{
    m_fixture.addNumberedRows(10);
    openTable();
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(m_grid->model()->rowCount(), 10);
    QSignalSpy insertions(m_grid->model(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 300; ++i) {
        m_table->Insert();
        m_table->FieldByName("Barcode number") = QString("new%1").arg(i);
        m_table->Post();
    }
    QCOMPARE(m_grid->model()->rowCount(), 11);
    QTRY_COMPARE(m_grid->model()->rowCount(), 310);
    QCOMPARE(insertions.count(), 2);
    QCOMPARE(insertions.last().at(1).toInt(), 11);
    QCOMPARE(insertions.last().at(2).toInt(), 309);
    QTRY_COMPARE(m_grid->currentIndex().row(), 309);
    for (int row : {9, 10, 11, 309})
        QCOMPARE(cell(row, 0), row < 10 ? QString("code%1").arg(row) : QString("new%1").arg(row - 10));
}

void TestDataControls::gridShowsTheFieldsAndFollowsTheTable()
{
    m_fixture.addNumberedRows(3);
    openTable();
    QCOMPARE(m_grid->model()->columnCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_grid->model()->headerData(i, Qt::Horizontal).toString(), testsupport::barcodeFields[i]);
    QCOMPARE(m_grid->horizontalHeader()->font().family(), QString("Arial"));
    QCOMPARE(m_grid->horizontalHeader()->font().pixelSize(), 11);
    QCOMPARE(cell(1, 2), QString("ts1"));

    QTRY_COMPARE(m_grid->currentIndex().row(), 0);
    m_table->Last();
    QTRY_COMPARE(m_grid->currentIndex().row(), 2);
    m_grid->setCurrentIndex(m_grid->model()->index(1, 1));
    QCOMPARE(m_table->recNo(), 1);
    QCOMPARE(m_table->FieldByName("Barcode number").asString(), QString("code1"));
    m_table->Delete();
    QTRY_COMPARE(m_grid->currentIndex().row(), 1);
    QCOMPARE(cell(1, 0), QString("code2"));
    m_table->Insert();
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QTRY_COMPARE(m_grid->currentIndex().row(), 2);
    m_table->Cancel();
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QTRY_COMPARE(m_grid->currentIndex().row(), 1);
}

// A view keeps something for every row it knows of, so a long table reaches it through a window
// of rows: the scroll bar spans the whole table, and the navigator, a drag of that bar and the
// view's own scrolling each bring the rows they reach into the window, every row where it stands.
void TestDataControls::aLongTableReachesTheViewThroughAWindow()
{
    m_fixture.addNumberedRows(3000);
    openTable();
    m_grid->setRowsHeld(500);
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto topRow = [this] { return m_grid->rowAt(0); };
    QScrollBar* bar = m_grid->tableScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(m_grid->model()->rowCount(), 500);
    QCOMPARE(bar->maximum(), 3000 - bar->pageStep());

    click(DBNavigator::Button::Last);
    QTRY_COMPARE(m_grid->tableRow(m_grid->currentIndex().row()), 2999);
    QCOMPARE(m_grid->currentIndex().data().toString(), QString("code2999"));
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(1500);
    QCOMPARE(m_grid->tableRow(topRow()), 1500);
    QCOMPARE(m_grid->model()->index(topRow(), 0).data().toString(), QString("code1500"));
    QVERIFY(!m_grid->currentIndex().isValid()); // the current row, 2999, is outside the window now

    QScrollBar* view = m_grid->verticalScrollBar();
    view->setValue(view->maximum());
    const int reached = m_grid->tableRow(view->value());
    QTRY_VERIFY(view->value() < view->maximum()); // the window moved on
    QCOMPARE(m_grid->tableRow(topRow()), reached);
    QCOMPARE(m_grid->model()->index(topRow(), 0).data().toString(), "code" + QString::number(reached));
    QCOMPARE(bar->value(), reached);

    QTest::keyClick(m_grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_table->recNo(), 0);
    QCOMPARE(m_grid->tableRow(m_grid->currentIndex().row()), 0);
    QCOMPARE(bar->value(), 0);
}

void TestDataControls::gridEditsTheCurrentRow()
{
    m_fixture.addRows({{"same", "EAN-8", "t"}, {"same", "EAN-8", "t"}});
    openTable();
    QVERIFY(m_grid->model()->setData(m_grid->model()->index(1, 0), "typed"));
    QCOMPARE(m_table->state(), Table::State::Edit);
    QCOMPARE(m_table->recNo(), 1);
    QCOMPARE(cell(1, 0), QString("typed"));
    // The user's next click comes after the event loop has run, which enables Post.
    QTRY_VERIFY(m_navigator->button(DBNavigator::Button::Post)->isEnabled());
    click(DBNavigator::Button::Post);
    QCOMPARE(m_fixture.rows(), (QList<QStringList>{{"same", "EAN-8", "t"}, {"typed", "EAN-8", "t"}}));
    // Editing another row and moving away posts it, as the grid's user expects.
    QVERIFY(m_grid->model()->setData(m_grid->model()->index(0, 2), "t2"));
    QTRY_COMPARE(m_grid->currentIndex().row(), 0);
    m_grid->setCurrentIndex(m_grid->model()->index(1, 0));
    QCOMPARE(m_table->state(), Table::State::Browse);
    QCOMPARE(m_fixture.rows().at(0), (QStringList{"same", "EAN-8", "t2"}));
}

void TestDataControls::navigatorButtonsFollowTheState()
{
    using B = DBNavigator::Button;
    const auto enabled = [this] {
        QString flags;
        for (int i = 0; i < DBNavigator::buttonCount; ++i)
            flags += m_navigator->button(static_cast<B>(i))->isEnabled() ? '1' : '0';
        return flags;
    };
    openTable();
    //                        F P N L I D E P C R
    QCOMPARE(enabled(), QString("0000100001"));
    click(B::Insert);
    QCOMPARE(enabled(), QString("1111110111"));
    m_table->FieldByName("Barcode number") = "a";
    click(B::Post);
    QCOMPARE(enabled(), QString("0000111001"));
    m_fixture.addNumberedRows(2);
    click(B::Refresh);
    QCOMPARE(m_table->recordCount(), 3);
    QCOMPARE(enabled(), QString("0011111001"));
    click(B::Last);
    QCOMPARE(m_table->recNo(), 2);
    QCOMPARE(enabled(), QString("1100111001"));
    click(B::Prior);
    QCOMPARE(m_table->recNo(), 1);
    click(B::Edit);
    QCOMPARE(m_table->state(), Table::State::Edit);
    click(B::Cancel);
    QCOMPARE(m_table->state(), Table::State::Browse);
    click(B::First);
    QCOMPARE(m_table->recNo(), 0);
    click(B::Next);
    QCOMPARE(m_table->recNo(), 1);
    // Moves and edits made by code reach the buttons too, once the event loop runs.
    m_table->Last();
    QTRY_COMPARE(enabled(), QString("1100111001"));
    m_table->Insert();
    QTRY_COMPARE(enabled(), QString("1111110111"));
    m_table->Cancel();
    m_table->First();
    QTRY_COMPARE(enabled(), QString("0011111001"));
}

void TestDataControls::navigatorDeleteAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestDataControls::navigatorDeleteAsksFirst()
{
    QFETCH(bool, confirm);
    m_fixture.addNumberedRows(2);
    openTable();
    ModalAnswer answer(testsupport::clickButton(confirm ? QMessageBox::Ok : QMessageBox::Cancel));
    click(DBNavigator::Button::Delete);
    QVERIFY(answer.answered());
    QCOMPARE(m_fixture.rows().size(), confirm ? 1 : 2);
    QCOMPARE(m_grid->model()->rowCount(), confirm ? 1 : 2);
}

QTEST_MAIN(TestDataControls)
#include "TestDataControls.moc"
