/*
 * Checks how dataset::Table moves its cursor, edits, posts and deletes rows, and reports errors,
 * with the same tests for SQLite and PostgreSQL; testsupport::onPostgres picks out the few
 * differences. Rows are put in through the fixture, a Table from openTable() works on them, and
 * the fixture reads them back over a separate connection. What the cursor shows and what the
 * database holds are thus checked apart, and the fixture can also play another program writing to
 * the same table. The table is reset before each test and the fixture's connection closed after
 * it.
 */
#include "DatasetFixture.h"

#include "dataset/DatabaseError.h"
#include "dataset/Table.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

using dataset::DatabaseError;
using dataset::Table;
using testsupport::DatasetFixture;

class TestTable : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cursorMoves_data();
    void cursorMoves();
    void walkingCountsEveryRowInOrder_data();
    void walkingCountsEveryRowInOrder();
    void deleteMovesToTheFollowingRow();
    void deletingFromTheEndEmptiesTheTable();
    void firstAndLastSeeWhatAnotherProgramWrote();
    void lastSeesAnotherProgramsRowsFromTheNextTurn();
    void insertPostStoresTextOfAnyLength();
    void fieldsLeftOutShowTheirDefault();
    void editOrDeleteOneOfTwoEqualRows();
    void cancelLeavesTheTableAsItWas();
    void fieldMistakesAreErrors();
    void missingTableSaysHowToCreateIt();
    void writerHoldingTheTableFailsClearlyAndLosesNothing();
    void readOnlyFileGivesAClearError();
    void sqliteRunsInWalMode();

  private:
    std::unique_ptr<Table> openTable();
    // Reads the column that addNumberedRows() fills with code0, code1 and so on, so the value
    // tells which row the cursor is on. It needs a current row, or an edit in progress, whose
    // unposted value it then shows.
    QString current(Table& table) { return table.FieldByName("Barcode number").asString(); }
    DatasetFixture m_fixture;
};

void TestTable::initTestCase()
{
    SKIP_WITHOUT_BACKEND();
}

void TestTable::init()
{
    m_fixture.reset();
}

void TestTable::cleanup()
{
    m_fixture.closeConnection();
}

// After open() the cursor already stands on row 0 if there is one, which is why some tests call
// Next() or Delete() without First(). A missing table makes open() throw DatabaseError, and the
// half-made Table is then destroyed by its unique_ptr.
std::unique_ptr<Table> TestTable::openTable()
{
    auto table = std::make_unique<Table>();
    table->setDatabaseName("scanlet");
    table->setTableName("output.db");
    table->open();
    return table;
}

// Each row: the table's size, the moves (F irst, N ext, P rior, L ast), then where the cursor
// stands (-1 = no row), its value, and the two flags.
void TestTable::cursorMoves_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<bool>("bof");

    // With no rows both flags are set and the position is -1, whichever move is tried.
    QTest::newRow("empty: open") << 0 << "" << -1 << "" << true << true;
    QTest::newRow("empty: first") << 0 << "F" << -1 << "" << true << true;
    QTest::newRow("empty: next") << 0 << "FN" << -1 << "" << true << true;
    QTest::newRow("empty: last does nothing") << 0 << "L" << -1 << "" << true << true;
    QTest::newRow("empty: prior") << 0 << "P" << -1 << "" << true << true;
    QTest::newRow("one: first") << 1 << "F" << 0 << "code0" << false << true;
    // Next() on the last row keeps the row current and sets Eof. Bof stays set too, as the cursor
    // has not left the first row.
    QTest::newRow("one: next sets eof, stays") << 1 << "FN" << 0 << "code0" << true << true;
    // The flags follow the move made, not the position alone: here row 0 is both first and last,
    // yet Last() sets neither flag, while First() above sets Bof.
    QTest::newRow("one: last") << 1 << "L" << 0 << "code0" << false << false;
    QTest::newRow("one: prior sets bof") << 1 << "LP" << 0 << "code0" << false << true;
    QTest::newRow("three: next") << 3 << "FN" << 1 << "code1" << false << false;
    // Landing on the last row does not set Eof; it takes one more Next(), as in the following
    // case. A loop that stopped on arrival would miss the last row.
    QTest::newRow("three: next onto last") << 3 << "FNN" << 2 << "code2" << false << false;
    QTest::newRow("three: next past last") << 3 << "FNNN" << 2 << "code2" << true << false;
    QTest::newRow("three: last") << 3 << "L" << 2 << "code2" << false << false;
    QTest::newRow("three: last then next") << 3 << "LN" << 2 << "code2" << true << false;
    QTest::newRow("three: last then prior") << 3 << "LP" << 1 << "code1" << false << false;
    // From row 2 the two Prior() calls lead to rows 1 and 0, and Next() goes back to 1 and clears
    // Bof.
    QTest::newRow("three: prior then next") << 3 << "LPPN" << 1 << "code1" << false << false;
    QTest::newRow("three: first after eof") << 3 << "LNF" << 0 << "code0" << false << true;
    // The table is much longer than the walk, so rows must keep coming as the cursor advances, and
    // Eof must stay clear at row 73.
    QTest::newRow("200: read-ahead crossed")
        << 200 << "FNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN" << 73 << "code73"
        << false << false;
}

void TestTable::cursorMoves()
{
    QFETCH(int, rows);
    QFETCH(QString, moves);
    m_fixture.addNumberedRows(rows);
    auto table = openTable();
    for (QChar move : moves) {
        switch (move.toLatin1()) {
        case 'F':
            table->First();
            break;
        case 'N':
            table->Next();
            break;
        case 'P':
            table->Prior();
            break;
        case 'L':
            table->Last();
            break;
        }
    }
    QTEST(table->recNo(), "position");
    // Without a current row there is no field to read, so a null text stands in; it compares equal
    // to the empty text in the data.
    QTEST(table->recNo() < 0 ? QString() : current(*table), "value");
    QTEST(table->Eof(), "eof");
    QTEST(table->Bof(), "bof");
    // The count is that of the whole table, however few rows the moves have visited.
    QCOMPARE(table->recordCount(), rows);
}

void TestTable::walkingCountsEveryRowInOrder_data()
{
    QTest::addColumn<int>("rows");
    // 0 must not enter the loop at all, 1 and 2 are the shortest walks, and 64, 65 and 130 make
    // the walk long enough to need further rows along the way.
    for (int rows : {0, 1, 2, 64, 65, 130})
        QTest::addRow("%d rows", rows) << rows;
}

void TestTable::walkingCountsEveryRowInOrder()
{
    QFETCH(int, rows);
    m_fixture.addNumberedRows(rows);
    auto table = openTable();
    int count = 0;
    table->First();
    // Eof turns true only when Next() finds no further row. With 2 rows the loop sees code0 and
    // code1, and the Next() from code1 ends it with a count of 2.
    while (!table->Eof()) {
        QCOMPARE(current(*table), "code" + QString::number(count));
        ++count;
        table->Next();
    }
    QCOMPARE(count, rows);
}

void TestTable::deleteMovesToTheFollowingRow()
{
    m_fixture.addNumberedRows(4);
    auto table = openTable();
    table->Next();
    table->Delete(); // code1: code2 moves up into its place
    QCOMPARE(table->recNo(), 1);
    QCOMPARE(current(*table), QString("code2"));
    // The rows are now code0, code2 and code3, so Last() stands on position 2 and the delete must
    // step back to 1.
    table->Last();
    table->Delete(); // code3, the last: the new last row becomes current
    QCOMPARE(table->recNo(), 1);
    QCOMPARE(current(*table), QString("code2"));
    QCOMPARE(table->recordCount(), 2);
    table->First();
    table->Delete();
    // The first Delete() took code0 and made code2 current at position 0, so this one empties the
    // table.
    table->Delete();
    QCOMPARE(table->recNo(), -1);
    QVERIFY(table->Eof());
    // Deleting without a current row is an error, not a silent no-op.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, table->Delete());
    QVERIFY(m_fixture.rows().isEmpty());
}

void TestTable::deletingFromTheEndEmptiesTheTable()
{
    m_fixture.addNumberedRows(70);
    auto table = openTable();
    // The signal carries the position the row had before it went, so 70 deletes from the end must
    // report 69 first and 0 last.
    QSignalSpy removed(table.get(), &Table::rowRemoved);
    table->Last();
    for (int i = 0; i < 70; ++i) {
        QCOMPARE(current(*table), "code" + QString::number(69 - i));
        table->Delete();
        // After the final delete this is called on an empty table, where it must do nothing.
        table->Last();
    }
    QCOMPARE(removed.count(), 70);
    QCOMPARE(removed.first().at(0).toInt(), 69);
    QCOMPARE(removed.last().at(0).toInt(), 0);
    QVERIFY(table->Eof());
    QCOMPARE(table->recordCount(), 0);
    QVERIFY(m_fixture.rows().isEmpty());
}

// The test function runs outside any event loop, and there Last() and First() notice a foreign
// write straight away, unlike two calls within one turn in the next test.
void TestTable::firstAndLastSeeWhatAnotherProgramWrote()
{
    m_fixture.addNumberedRows(3);
    auto table = openTable();
    table->Last();
    QCOMPARE(current(*table), QString("code2"));
    m_fixture.addRows({{"theirs", "EAN-8", "t"}});
    table->Last();
    QCOMPARE(current(*table), QString("theirs"));
    // The row another program added can be deleted like one of the table's own, and the cursor
    // falls back to the new last row.
    table->Delete();
    QCOMPARE(current(*table), QString("code2"));
    // This takes away the row at position 0, so First() must come to code1 and not to a remembered
    // code0.
    dataset::execute(m_fixture.db(), "DELETE FROM output WHERE \"Barcode number\" = 'code0'", {}, "delete");
    table->First();
    QCOMPARE(current(*table), QString("code1"));
}

// Whether another program wrote is asked once per turn of the event loop, so that one handler
// deleting row after row (Erase all) does not pay a query for each: the next turn sees it.
void TestTable::lastSeesAnotherProgramsRowsFromTheNextTurn()
{
    m_fixture.addNumberedRows(3);
    auto table = openTable();
    QString sameTurn;
    QString nextTurn;
    QEventLoop loop;
    // The timer makes the handler run inside the loop, where turns exist. The inner timer, started
    // from there, fires in a later turn.
    QTimer::singleShot(0, &loop, [&] {
        table->Last();
        m_fixture.addRows({{"theirs", "EAN-8", "t"}});
        // The first Last() has already asked in this turn, before the other row was written, so
        // this one must still stop at code2.
        table->Last();
        sameTurn = current(*table);
        QTimer::singleShot(0, &loop, [&] {
            table->Last();
            nextTurn = current(*table);
            loop.quit();
        });
    });
    loop.exec();
    // The comparisons wait until the loop has ended: inside a handler a failing one would return
    // before loop.quit() and the test would hang.
    QCOMPARE(sameTurn, QString("code2"));
    QCOMPARE(nextTurn, QString("theirs"));
}

void TestTable::insertPostStoresTextOfAnyLength()
{
    auto table = openTable();
    // This is 10,000 digits followed by an accented letter, both kinds of quote and a piece of
    // SQL. It must come back unchanged, with the table still there, which holds if the text
    // travels as data and not as part of the statement.
    const QString longCode =
        QString("1234567890").repeated(1000) + QString::fromUtf8("\xc3\xa9\"'; DROP TABLE output; --");
    table->Insert();
    table->FieldByName("Barcode number") = longCode;
    table->FieldByName("Barcode type") = "Code 128";
    table->FieldByName("Timestamp") = "18/12/2026 10:20:30";
    QCOMPARE(table->state(), Table::State::Insert);
    table->Post();
    QCOMPARE(table->state(), Table::State::Browse);
    QCOMPARE(table->recordCount(), 1);
    // Post() leaves the cursor on the row just added: position 0 here, and 1 after the second
    // insert.
    QCOMPARE(table->recNo(), 0);
    QCOMPARE(m_fixture.rows(), (QList<QStringList>{{longCode, "Code 128", "18/12/2026 10:20:30"}}));

    table->Insert();
    table->FieldByName("Barcode number") = "second";
    table->Post();
    QCOMPARE(table->recNo(), 1);
    // Walking there again from the start shows that the new row really has its place after the
    // first, and was not just shown there after Post().
    table->First();
    table->Next();
    QCOMPARE(current(*table), QString("second"));

    // A null text is stored as NULL, an empty one as an empty text.
    table->Insert();
    table->FieldByName("Barcode number") = QString();
    table->FieldByName("Barcode type") = QString("");
    table->Post();
    QSqlQuery stored(m_fixture.db());
    QVERIFY(stored.exec("SELECT \"Barcode number\" IS NULL, \"Barcode type\" IS NULL, \"Barcode type\" = '' "
                        "FROM output WHERE \"Barcode number\" IS NULL OR \"Barcode type\" = ''"));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toInt(), 1);
    QCOMPARE(stored.value(1).toInt(), 0);
    QCOMPARE(stored.value(2).toInt(), 1);
    // The row named second must not match either: its type was never assigned, and a field left
    // out is not stored as an empty text.
    QVERIFY(!stored.next());
}

void TestTable::fieldsLeftOutShowTheirDefault()
{
    // The column is added before the Table opens, so that it is among the fields found then.
    dataset::execute(m_fixture.db(), "ALTER TABLE output ADD COLUMN \"Note\" TEXT DEFAULT 'none'", {}, "alter");
    auto table = openTable();
    table->Insert();
    table->FieldByName("Barcode number") = "with default";
    table->Post();
    // The default is known only from the column's definition in the database; nothing here assigns
    // it, yet the row must show it right after Post().
    QCOMPARE(table->FieldByName("Note").asString(), QString("none"));
    QCOMPARE(table->FieldByName("Timestamp").asString(), QString());
}

// The two rows agree in every column, so a statement that picked its row by the values would
// change or delete both. The table has to tell them apart by something else.
void TestTable::editOrDeleteOneOfTwoEqualRows()
{
    m_fixture.addRows({{"same", "EAN-8", "t"}, {"same", "EAN-8", "t"}});
    auto table = openTable();
    // Editing the second row, not the first, lets the order of the rows read back show that the
    // right one was changed.
    table->Last();
    table->Edit();
    table->FieldByName("Barcode number") = "changed";
    table->Post();
    QCOMPARE(m_fixture.rows(), (QList<QStringList>{{"same", "EAN-8", "t"}, {"changed", "EAN-8", "t"}}));

    m_fixture.reset();
    m_fixture.addRows({{"same", "EAN-8", "t"}, {"same", "EAN-8", "t"}});
    table = openTable();
    table->Delete();
    QCOMPARE(m_fixture.rows(), (QList<QStringList>{{"same", "EAN-8", "t"}}));
}

void TestTable::cancelLeavesTheTableAsItWas()
{
    m_fixture.addNumberedRows(2);
    auto table = openTable();
    table->Next();
    table->Insert();
    table->FieldByName("Barcode number") = "never";
    table->Cancel();
    // Insert() started from row 1, and Cancel() has to return there rather than to the first or
    // last row.
    QCOMPARE(table->recNo(), 1);
    QCOMPARE(current(*table), QString("code1"));
    table->Edit();
    table->FieldByName("Barcode number") = "never";
    // During an edit the field shows the new text before it is posted; Cancel() must bring the old
    // one back, and the fixture's rows show that the database never saw it.
    QCOMPARE(current(*table), QString("never"));
    table->Cancel();
    QCOMPARE(current(*table), QString("code1"));
    QCOMPARE(m_fixture.rows().size(), 2);
    QCOMPARE(m_fixture.rows().at(1).at(0), QString("code1"));

    // Moving away from an edit posts it, as data-aware controls expect.
    table->Edit();
    table->FieldByName("Barcode number") = "kept";
    table->First();
    QCOMPARE(m_fixture.rows().at(1).at(0), QString("kept"));
}

void TestTable::fieldMistakesAreErrors()
{
    m_fixture.addNumberedRows(1);
    auto table = openTable();
    // The stray quote makes this a name no column has, and an unknown name throws instead of
    // giving an empty field.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, table->FieldByName("Barcode Number\""));
    // Field names are matched without regard to letter case.
    QCOMPARE(table->FieldByName("barcode number").asString(), QString("code0"));
    // Assigning needs Insert() or Edit() first; in the Browse state it throws.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, table->FieldByName("Timestamp") = "not in edit mode");
    QCOMPARE(table->fieldNames(), testsupport::barcodeFields);
}

void TestTable::missingTableSaysHowToCreateIt()
{
    // On PostgreSQL this call alone must leave no table behind; for SQLite the file has to be
    // removed as well.
    m_fixture.reset(false);
    if (!testsupport::onPostgres)
        QVERIFY(QFile::remove(m_fixture.tablePath()));
    try {
        openTable();
        QFAIL("opened a table that does not exist");
    } catch (const DatabaseError& error) {
        const QString message = error.what();
        QVERIFY2(message.contains("scanlet-db init"), qPrintable(message));
        // The message must name what is missing in terms the user can act on: the table on a
        // server, the file's path for SQLite.
        QVERIFY2(message.contains(testsupport::onPostgres ? QString("output") : m_fixture.tablePath()),
                 qPrintable(message));
    }
    if (!testsupport::onPostgres)
        QVERIFY(!QFile::exists(m_fixture.tablePath())); // opening never creates it
}

void TestTable::writerHoldingTheTableFailsClearlyAndLosesNothing()
{
    m_fixture.addNumberedRows(1);
    auto table = openTable();
    QSqlDatabase writer = m_fixture.db();
    QVERIFY(writer.transaction());
    // In SQLite the open transaction's insert locks out other writers by itself. PostgreSQL lets
    // two programs insert side by side, so the conflict needs an explicit lock, which still lets
    // others read.
    if (testsupport::onPostgres)
        dataset::execute(writer, "LOCK TABLE output IN EXCLUSIVE MODE", {}, "lock");
    dataset::execute(writer, "INSERT INTO output (\"Barcode number\") VALUES ('theirs')", {}, "insert");

    table->Insert();
    table->FieldByName("Barcode number") = "ours";
    try {
        table->Post();
        QFAIL("posted while another writer held the table");
    } catch (const DatabaseError& error) {
        const QString message = error.what();
        QVERIFY2(message.contains("Cannot add the row to the table output"), qPrintable(message));
        if (!testsupport::onPostgres)
            QVERIFY2(message.contains("Another program is writing"), qPrintable(message));
    }
    // A failed Post() keeps the Insert state and the typed value, so the second Post() succeeds
    // without entering anything again. The result is code0, theirs, ours.
    QCOMPARE(table->state(), Table::State::Insert);
    QVERIFY(writer.commit());
    table->Post();
    QCOMPARE(m_fixture.rows().size(), 3);
    QCOMPARE(m_fixture.rows().at(1).at(0), QString("theirs"));
    QCOMPARE(m_fixture.rows().at(2).at(0), QString("ours"));
}

void TestTable::readOnlyFileGivesAClearError()
{
    if (testsupport::onPostgres)
        QSKIP("file permissions are SQLite's");
    m_fixture.addNumberedRows(2);
    // Permissions are checked when a file is opened, so the fixture's writable connection has to
    // go before they change.
    m_fixture.closeConnection();
    QFile::setPermissions(m_fixture.tablePath(), QFile::ReadOwner | QFile::ReadGroup);
    auto table = openTable();
    table->Last();
    QCOMPARE(current(*table), QString("code1"));
    try {
        table->Delete();
        QFAIL("deleted from a read-only file");
    } catch (const DatabaseError& error) {
        QVERIFY2(QString(error.what()).contains("read-only"), error.what());
    }
    // The failed delete must leave the Table usable, with both rows still counted.
    table->First();
    QCOMPARE(table->recordCount(), 2);
    // Write permission is given back so that the fixture can work with the file again, here and in
    // the tests that follow.
    QFile::setPermissions(m_fixture.tablePath(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(m_fixture.rows().size(), 2);
}

void TestTable::sqliteRunsInWalMode()
{
    if (testsupport::onPostgres)
        QSKIP("journal modes are SQLite's");
    auto table = openTable();
    QSqlQuery mode = dataset::execute(m_fixture.db(), "PRAGMA journal_mode", {}, "mode");
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QString("wal"));
}

QTEST_MAIN(TestTable)
#include "TestTable.moc"
