// Many rows in one transaction: all or none, and the duplicates policy through an index.
#include "DatasetFixture.h"

#include "dataset/DatabaseError.h"
#include "dataset/RowAppender.h"

#include <QTest>

#include <barrier>
#include <thread>
#include <vector>

using dataset::DatabaseError;
using dataset::RowAppender;
using testsupport::barcodeFields;
using testsupport::DatasetFixture;
using Rows = QList<QStringList>;

class TestRowAppender : public QObject
{
    Q_OBJECT
  private slots:
    // A skip in initTestCase skips all the tests of the suite.
    void initTestCase() { SKIP_WITHOUT_BACKEND(); }
    // The tests count and compare whole tables starting from no rows, so none may see what another
    // left behind.
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.closeConnection(); }

    void duplicates_data();
    void duplicates();
    void aRefusedRowLeavesTheTableAsItWas();
    void aWriterHoldingTheTableFailsClearly();
    void aUserWhoMayOnlyReadHearsWhy();
    void fieldsTheTableLacksAreNamed();
    void skipFindsRowsThroughAnIndex();
    void aLookupCountsByTheSameRule();
    void aBatchEndedWithoutCommitLeavesTheTableAsItWas();
    void aBatchReplacesTheRows();
    void manyRowsKeepTheirOrderAndFailTogether();
    void theResultHoldsTheKeysOfTheRowsAdded();
    void aFailureBesideLeavesTheRowsToCommit();
    void concurrentSkippersAddEachRowOnce_data();
    void concurrentSkippersAddEachRowOnce();

  private:
    // Each call makes its own appender, so two calls in a test have only the database in common:
    // what the second one skips, it must have found in the table.
    RowAppender::Result append(const Rows& rows, RowAppender::Duplicates duplicates)
    {
        RowAppender appender("scanlet", "output.db");
        return appender.append(barcodeFields, rows, duplicates);
    }
    DatasetFixture m_fixture;
};

// The rows a, c and aAsUpcA share one barcode; c differs from a only in its time and aAsUpcA only
// in its type. A comparison that left out either field would take them for the same row.
const QStringList a{"4006381333931", "EAN-13", "2026-12-01 08:30:00"};
const QStringList b{"CODE-39", "Code 39", "2026-12-01 08:31:00"};
const QStringList c{"4006381333931", "EAN-13", "2026-12-01 08:30:01"}; // a's barcode, a second later
const QStringList aAsUpcA{"4006381333931", "UPC-A", "2026-12-01 08:30:00"};

void TestRowAppender::duplicates_data()
{
    QTest::addColumn<Rows>("before");
    QTest::addColumn<Rows>("appended");
    QTest::addColumn<RowAppender::Duplicates>("duplicates");
    QTest::addColumn<Rows>("after");
    QTest::addColumn<int>("skipped");
    using enum RowAppender::Duplicates;
    QTest::newRow("keep adds every row") << Rows{a} << Rows{a, b} << Keep << Rows{a, a, b} << 0;
    // Of b, c and a, the table holds b and a: 2 are skipped and c goes in after them.
    QTest::newRow("skip leaves out what the table held") << Rows{a, b} << Rows{b, c, a} << Skip << Rows{a, b, c} << 2;
    QTest::newRow("skip compares all three fields") << Rows{a} << Rows{aAsUpcA, c} << Skip << Rows{a, aAsUpcA, c} << 0;
    // Skip compares with what the table held before the append, so the second b is not measured
    // against the first.
    QTest::newRow("skip keeps a repeat within one download") << Rows{} << Rows{b, b} << Skip << Rows{b, b} << 0;
    // Traced through: b is added, a is held, c is added, then b and c come again. That makes 2
    // added and 3 skipped.
    QTest::newRow("skip repeats leaves out a repeat too")
        << Rows{a} << Rows{b, a, c, b, c} << SkipRepeats << Rows{a, b, c} << 3;
    QTest::newRow("nothing to add") << Rows{a} << Rows{} << Skip << Rows{a} << 0;
}

void TestRowAppender::duplicates()
{
    QFETCH(Rows, before);
    QFETCH(Rows, appended);
    QFETCH(RowAppender::Duplicates, duplicates);
    QFETCH(Rows, after);
    QFETCH(int, skipped);
    m_fixture.addRows(before);
    const auto result = append(appended, duplicates);
    QCOMPARE(m_fixture.rows(), after);
    // The expected number follows from the tables: in the last skip case {a, b, c} less {a} gives
    // 2.
    QCOMPARE(result.added, after.size() - before.size());
    QCOMPARE(result.skipped, skipped);
}

void TestRowAppender::aRefusedRowLeavesTheTableAsItWas()
{
    m_fixture.addRows({a});
    // The refused barcode goes between b and c, so b has already been accepted when the failure
    // comes and has to be taken back.
    m_fixture.refuseBarcode("no");
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             append({b, {"no", "EAN-13", "2026-12-01 08:32:00"}, c}, RowAppender::Duplicates::Keep));
    QCOMPARE(m_fixture.rows(), Rows{a});
}

void TestRowAppender::aWriterHoldingTheTableFailsClearly()
{
    QSqlDatabase writer = m_fixture.db();
    QVERIFY(writer.transaction());
    // On PostgreSQL an insert does not keep other inserts out, so the table is locked outright;
    // EXCLUSIVE mode conflicts with the lock that an insert takes. On SQLite the open write
    // transaction is enough, since a database has one writer at a time.
    if (testsupport::onPostgres)
        dataset::execute(writer, "LOCK TABLE output IN EXCLUSIVE MODE", {}, "lock");
    dataset::execute(writer, "INSERT INTO output (\"Barcode number\") VALUES ('theirs')", {}, "insert");
    try {
        append({a, b}, RowAppender::Duplicates::Skip);
        QFAIL("appended while another writer held the table");
    } catch (const DatabaseError& error) {
        // On PostgreSQL any DatabaseError will do; the wording is checked for SQLite alone.
        if (!testsupport::onPostgres)
            QVERIFY2(QString(error.what()).contains("Another program is writing"), error.what());
    }
    QVERIFY(writer.commit());
    // The one row is the writer's own, so neither a nor b got in.
    QCOMPARE(m_fixture.rows().size(), 1);
}

// The server's refusal stands alone: no advice meant for a busy SQLite file rides along with it.
void TestRowAppender::aUserWhoMayOnlyReadHearsWhy()
{
    if (!testsupport::onPostgres)
        QSKIP("PostgreSQL's privileges; a table this user may not write on SQLite has a suite of its own");
    const QSqlDatabase owner = m_fixture.db();
    // Roles belong to the whole PostgreSQL server, not to one database, so the role may remain
    // from an earlier run. Swallowing duplicate_object lets the test run again.
    dataset::execute(owner,
                     "DO $$ BEGIN CREATE ROLE scanlet_reader LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$",
                     {}, "reader");
    dataset::execute(owner, "GRANT SELECT ON output TO scanlet_reader", {}, "grant");
    dataset::AliasDefinition reader = m_fixture.alias();
    reader.user = "scanlet_reader";
    // The appender finds its connection through the alias name, so redefining the alias is what
    // makes append() connect as the reader.
    dataset::defineAlias(reader);
    try {
        append({a}, RowAppender::Duplicates::Keep);
        QFAIL("appended as a user who may only read the table");
    } catch (const DatabaseError& error) {
        const QString message = error.what();
        QVERIFY2(message.contains("permission denied"), error.what());
        QVERIFY2(!message.contains("Another program is writing"), error.what());
    }
    QVERIFY(m_fixture.rows().isEmpty());
}

void TestRowAppender::fieldsTheTableLacksAreNamed()
{
    RowAppender appender("scanlet", "output.db");
    try {
        // One field exists and one does not; the row must be refused as a whole, not stored
        // without its Weight.
        appender.append({"Barcode number", "Weight"}, {{"1", "2"}}, RowAppender::Duplicates::Keep);
        QFAIL("appended to a field the table lacks");
    } catch (const DatabaseError& error) {
        QVERIFY2(QString(error.what()).contains("has no field \"Weight\""), error.what());
    }
    QVERIFY(m_fixture.rows().isEmpty());
}

void TestRowAppender::skipFindsRowsThroughAnIndex()
{
    // Appending with Skip is what creates output_lookup. The checks below ask the database for it,
    // since the rows alone would look the same without an index.
    append({a}, RowAppender::Duplicates::Skip);
    const QString findsIndex =
        testsupport::onPostgres ? "SELECT 1 FROM pg_indexes WHERE tablename = 'output' AND indexname = 'output_lookup'"
                                : "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'output_lookup'";
    QVERIFY(dataset::execute(m_fixture.db(), findsIndex, {}, "index").next());
    // The query plan below is in SQLite's own form.
    if (testsupport::onPostgres)
        return;
    QSqlQuery plan = dataset::execute(m_fixture.db(),
                                      "EXPLAIN QUERY PLAN SELECT 1 FROM output WHERE \"Barcode number\" = ? AND "
                                      "\"Barcode type\" = ? AND \"Timestamp\" = ? LIMIT 1",
                                      {a[0], a[1], a[2]}, "plan");
    QVERIFY(plan.next());
    // Column 3 of EXPLAIN QUERY PLAN holds the description. COVERING means that the index contains
    // all the fields asked for, so a lookup need not read the table itself.
    QVERIFY2(plan.value(3).toString().contains("USING COVERING INDEX output_lookup"),
             qPrintable(plan.value(3).toString()));
}

// A host that stores through a cursor asks which rows the table holds: one at a time through the
// index, or many in one pass without it, each with how many the table holds of it.
void TestRowAppender::aLookupCountsByTheSameRule()
{
    append({a, a, c}, RowAppender::Duplicates::Keep);
    RowAppender appender("scanlet", "output.db");
    const auto counting = appender.lookup(barcodeFields, false);
    // Asking for a twice does not double its count: it stays 2, the number the table holds. Rows
    // not held, here aAsUpcA and b, are left out of the result instead of being listed with 0.
    const QHash<QStringList, int> held = counting->heldAmong({a, aAsUpcA, c, a, b});
    QCOMPARE(held, (QHash<QStringList, int>{{a, 2}, {c, 1}}));
    QVERIFY(counting->heldAmong({}).isEmpty());
    // The second argument chooses the way: true looks up through the index, false does without it.
    const auto indexed = appender.lookup(barcodeFields, true);
    QVERIFY(indexed->holds(a));
    QVERIFY(!indexed->holds(aAsUpcA));
}

// A source that fails part way (a bad line in a file) ends its batch without a commit.
void TestRowAppender::aBatchEndedWithoutCommitLeavesTheTableAsItWas()
{
    m_fixture.addRows({a});
    {
        // The inner block ends the batch, and with it the uncommitted transaction, before the rows
        // are compared.
        RowAppender appender("scanlet", "output.db");
        RowAppender::Batch batch(appender, barcodeFields, RowAppender::Duplicates::SkipRepeats);
        QVERIFY(batch.add(b));
        // add() tells whether the row was taken: b is new, a is already held.
        QVERIFY(!batch.add(a));
        // The result counts b while the batch is still open, so a count here does not mean that
        // the row is stored.
        QCOMPARE(batch.result().added, 1);
    }
    QCOMPARE(m_fixture.rows(), Rows{a});
}

void TestRowAppender::aBatchReplacesTheRows()
{
    m_fixture.addRows({a, b});
    RowAppender appender("scanlet", "output.db");
    RowAppender::Batch batch(appender, barcodeFields, RowAppender::Duplicates::Keep);
    // The removal and the adds share one transaction, so the old rows are lost only if the new
    // ones are committed. The order c, b in the result also shows that b is the newly added row
    // and not the old one left standing.
    batch.removeAllRows();
    batch.add(c);
    batch.add(b);
    QCOMPARE(batch.commit().added, 2);
    QCOMPARE(m_fixture.rows(), (Rows{c, b}));
}

// More rows than one statement takes at a time on PostgreSQL, and a refused one among the last.
void TestRowAppender::manyRowsKeepTheirOrderAndFailTogether()
{
    Rows many;
    for (int i = 0; i < 601; ++i)
        many << QStringList{QString::number(4006381333931LL + i), "EAN-13", "2026-12-01 08:30:00"};
    // One row from within the list is already there, so the skip falls in the middle of the first
    // stretch of rows and not at an end.
    m_fixture.addRows({many[7]});
    QCOMPARE(append(many, RowAppender::Duplicates::Skip).added, 600);
    // The held row stays first, followed by rows 0 to 6 and then 8 to 600, in the order they were
    // given.
    QCOMPARE(m_fixture.rows(), Rows{many[7]} + many.mid(0, 7) + many.mid(8));
    m_fixture.refuseBarcode("no");
    // Rows 0 to 589 come before the refused one. Keep would add them all again, so a count still
    // at 601 shows that they were undone.
    many[590][0] = "no";
    QVERIFY_THROWS_EXCEPTION(DatabaseError, append(many, RowAppender::Duplicates::Keep));
    QCOMPARE(m_fixture.rows().size(), 601);
}

void TestRowAppender::theResultHoldsTheKeysOfTheRowsAdded()
{
    m_fixture.addRows({a, b});
    Rows many;
    for (int i = 0; i < 260; ++i) // more than one statement's worth on PostgreSQL
        many << QStringList{QString::number(i), "EAN-13", "2026-12-01 08:30:00"};
    // The a at the end is skipped, so the last key has to be that of the last row added, not of
    // the last row given.
    const RowAppender::Result result = append(many + Rows{a}, RowAppender::Duplicates::Skip);
    // Leaving out the barcodes of a and b, which were there before, gives the lowest and highest
    // key among the new rows.
    QSqlQuery keys =
        dataset::execute(m_fixture.db(),
                         QString("SELECT MIN(%1), MAX(%1) FROM output WHERE \"Barcode number\" NOT IN (?, ?)")
                             .arg(testsupport::onPostgres ? "id" : "rowid"),
                         {a[0], b[0]}, "keys");
    QVERIFY(keys.next());
    QCOMPARE(result.added, 260);
    QCOMPARE(result.firstKey.toLongLong(), keys.value(0).toLongLong());
    QCOMPARE(result.lastKey.toLongLong(), keys.value(1).toLongLong());
    // 260 keys without a gap span 259, for instance from 3 to 262.
    QCOMPARE(result.lastKey.toLongLong() - result.firstKey.toLongLong(), 259);
    const RowAppender::Result none = append({a}, RowAppender::Duplicates::Skip);
    // With nothing added there is no first or last row, so both keys are null.
    QVERIFY(none.firstKey.isNull() && none.lastKey.isNull());
}

// A record beside the rows that cannot be written (a table this user may not write, say)
// takes nothing with it: the rows still commit.
void TestRowAppender::aFailureBesideLeavesTheRowsToCommit()
{
    RowAppender appender("scanlet", "output.db");
    RowAppender::Batch batch(appender, barcodeFields, RowAppender::Duplicates::Skip);
    batch.add(a);
    batch.add(b);
    // The table is created before the insert fails, so there is work to undo. On PostgreSQL a
    // failed statement blocks the rest of its transaction until a rollback, at least to a
    // savepoint; the commit below succeeds only if the failure was contained that way.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, batch.writeBeside([](const QSqlDatabase& db) {
        dataset::execute(db, "CREATE TABLE beside (n INTEGER)", {}, "create");
        dataset::execute(db, "INSERT INTO nowhere VALUES (1)", {}, "insert");
    }));
    QCOMPARE(batch.commit().added, 2);
    QCOMPARE(m_fixture.rows(), (Rows{a, b}));
    // The CREATE TABLE, which had succeeded by itself, must be gone too: what is written beside
    // the rows holds as a whole or not at all.
    QVERIFY(!dataset::tableExists(m_fixture.db(), "beside"));
}

// Several desks that skip at the same moment, the first time (no index yet) or later: none is
// refused, and a row that more than one of them holds is stored once.
void TestRowAppender::concurrentSkippersAddEachRowOnce_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::newRow("the first time") << false;
    QTest::newRow("the index there") << true;
}

void TestRowAppender::concurrentSkippersAddEachRowOnce()
{
    QFETCH(bool, indexed);
    // Even an append of no rows creates the index, so the writers find it there and the table
    // still empty.
    if (indexed)
        append({}, RowAppender::Duplicates::Skip);
    dataset::AliasDefinition patient = m_fixture.alias();
    // The writers have to take turns, and the last one waits for all the others. Twenty seconds
    // lets it wait its turn where a shorter limit might refuse it.
    patient.busyTimeoutMs = 20000;
    dataset::defineAlias(patient);
    constexpr int kWriters = 6;
    Rows shared;
    for (int i = 0; i < 300; ++i)
        shared << QStringList{QString::number(5000000000000LL + i), "EAN-13", "2026-12-01 08:30:00"};
    std::vector<Rows> own(kWriters);
    // The writer's number is part of the barcode, as in desk2-7, so these rows are found with no
    // other writer.
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < 20; ++i)
            own[w] << QStringList{QString("desk%1-%2").arg(w).arg(i), "Code 39", "2026-12-01 08:31:00"};
    // Releases the threads once all six have arrived. Each makes its appender before waiting, so
    // the appends themselves start together.
    std::barrier start(kWriters);
    // The vectors have their full size before any thread starts, and each thread writes only to
    // its own element, so no lock is needed.
    std::vector<QString> failures(kWriters);
    std::vector<RowAppender::Result> results(kWriters);
    std::vector<std::thread> writers;
    // The writer's number is captured by value, since the loop changes its variable while the
    // threads run.
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                RowAppender appender("scanlet", "output.db");
                start.arrive_and_wait();
                results[w] = appender.append(barcodeFields, own[w] + shared, RowAppender::Duplicates::Skip);
            } catch (const std::exception& error) {
                // An exception that left the thread function would end the whole program, so its
                // text is kept and checked after the join.
                failures[w] = error.what();
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    for (const QString& failure : failures)
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const Rows stored = m_fixture.rows();
    // The shared rows are counted once and each writer's own are added: 300 + 6 * 20 = 420, out of
    // 6 * 320 = 1920 rows given.
    Rows expected = shared;
    int added = 0;
    for (int w = 0; w < kWriters; ++w) {
        expected += own[w];
        added += results[w].added;
    }
    QCOMPARE(stored.size(), expected.size());
    // The sum of what the writers report must also be 420, so each shared row is claimed as added
    // by one writer alone.
    QCOMPARE(added, expected.size());
    // The order depends on which writer came first, so each row is looked for by itself instead of
    // comparing the lists.
    for (const QStringList& row : expected)
        QVERIFY2(stored.count(row) == 1, qPrintable(row.join(' ')));
}

QTEST_GUILESS_MAIN(TestRowAppender)
#include "TestRowAppender.moc"
