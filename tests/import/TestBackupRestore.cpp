// scanlet-db backup and restore: a consistent copy while the window extracts into the table,
// checked and standing alone; a restore that asks first, refuses what is no backup, and
// replaces the rows in one transaction.
#include "ScanletDbTest.h"
#include "VirtualScanner.h"

#include "dataset/Backup.h"
#include "dataset/DatabaseError.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

using Rows = QList<QStringList>;

namespace
{

using testsupport::rowA;
using testsupport::rowB;
using testsupport::rowC;
using Run = testsupport::ScanletDbRun;

// The rows of a backup file, read as SQLite itself reads it, after its own integrity check.
Rows rowsOfBackup(const QString& path, QString* journalMode = nullptr)
{
    // An empty list means that the file did not open or that the table holds no rows. A file that
    // opens but fails the check or the query gives the single row "unreadable" instead, so damage
    // cannot pass for an empty table.
    Rows rows;
    {
        // The handle and the query live in this inner block because Qt wants both gone before
        // removeDatabase() drops the connection name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test.backup");
        db.setDatabaseName(path);
        // Read-only also keeps SQLite from creating a missing file: the open fails instead.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec("PRAGMA integrity_check") && query.next() && query.value(0).toString() == "ok" &&
                query.exec("SELECT \"Barcode number\", \"Barcode type\", \"Timestamp\" FROM output ORDER BY rowid"))
                while (query.next())
                    rows << QStringList{query.value(0).toString(), query.value(1).toString(),
                                        query.value(2).toString()};
            else
                rows << QStringList{"unreadable"};
            // Asked last, since each exec() discards the result the query held before.
            if (journalMode && query.exec("PRAGMA journal_mode") && query.next())
                *journalMode = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("test.backup");
    return rows;
}

} // namespace

// The tests run the built program as a separate process and then look at the table through the
// fixture, or at the backup file through SQLite. The extraction test differs: it calls
// dataset::backupTable() directly.
class TestBackupRestore : public testsupport::ScanletDbTest
{
    Q_OBJECT
  private slots:
    void aBackupStandsAloneAndRestoreBringsItBack();
    void theHistoryGoesWithTheRows();
    void restoreAsksFirst();
    void restoreRefusesWhatIsNoBarcodeTable_data();
    void restoreRefusesWhatIsNoBarcodeTable();
    void aFailedRestoreLeavesTheTableAsItWas();
    void aFailedBackupLeavesAnEarlierFileAsItWas();
    void nullsAndEmptyTextsStayApart();
    void backupsDuringAnExtractionAreEachAConsistentSnapshot();

  private:
    // The fixture closes its own connection before the program starts, so a query must not be kept
    // open across this call. A status of -1 means that the program crashed or was killed after its
    // time limit, which no test here expects.
    Run tool(const QStringList& arguments, const QByteArray& input = {})
    {
        return m_fixture.scanletDb(arguments, input);
    }
};

void TestBackupRestore::aBackupStandsAloneAndRestoreBringsItBack()
{
    m_fixture.addRows({rowA, rowB, rowC});
    const Run backedUp = tool({"backup", path("monday.db")});
    QCOMPARE(backedUp.status, 0);
    QVERIFY2(backedUp.out.contains("Backed up 3 rows") && backedUp.out.contains("integrity check"),
             qPrintable(backedUp.out));
    QString journalMode;
    QCOMPARE(rowsOfBackup(path("monday.db"), &journalMode), (Rows{rowA, rowB, rowC}));
    QCOMPARE(journalMode, QString("delete")); // one file, no write-ahead log beside it
    QVERIFY(!QFile::exists(path("monday.db-wal")));
    // Hidden files are listed too, so a temporary file or journal left behind by the backup would
    // show up here.
    QCOMPARE(QDir(m_fixture.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"monday.db"});

    // The table gets contents unlike the backup's: the restore must report the 1 row it replaces,
    // and the row "later" must be gone afterwards.
    dataset::execute(m_fixture.db(), "DELETE FROM output", {}, "delete");
    m_fixture.addRows({{"later", "EAN-8", "2026-12-05 10:00:00"}});
    const Run restored = tool({"restore", path("monday.db"), "--yes"});
    QCOMPARE(restored.status, 0);
    QVERIFY2(restored.out.contains("Restored 3 rows") && restored.out.contains("replace the 1 row"),
             qPrintable(restored.out));
    QCOMPARE(m_fixture.rows(), (Rows{rowA, rowB, rowC}));
}

// Two imports on record, a row of the first deleted, a backup, a third import, a restore: the
// history is the backup's, each record's keys still name its own rows, and the restore is on
// record too.
void TestBackupRestore::theHistoryGoesWithTheRows()
{
    // The QFile closes at the end of the lambda, which flushes the text before the program reads
    // it. QVERIFY returns from the lambda alone, so a failed open is recorded while the test
    // itself runs on.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("first.csv", "Barcode number\na1\na2\na3\n");
    write("second.csv", "Barcode number\nb1\nb2\n");
    QCOMPARE(tool({"import", path("first.csv")}).status, 0);
    QCOMPARE(tool({"import", path("second.csv")}).status, 0);
    // The deletion leaves a gap in the keys. If the rows were keyed 1 to 5, the first import's
    // record spans 1 to 3 and the second's 4 to 5. A restore that renumbered the four remaining
    // rows 1 to 4 would make the first record cover a1, a3 and b1.
    dataset::execute(m_fixture.db(), "DELETE FROM output WHERE \"Barcode number\" = 'a2'", {}, "delete");
    QCOMPARE(tool({"backup", path("history.db")}).status, 0);
    // This import comes after the backup, so the restore must remove both its rows and its record.
    QCOMPARE(tool({"import", path("second.csv")}).status, 0);
    const Run restored = tool({"restore", path("history.db"), "--yes"});
    QCOMPARE(restored.status, 0);
    QVERIFY2(restored.err.isEmpty(), qPrintable(restored.err));

    // PostgreSQL has no rowid, so the table's id column serves as the key there.
    const QString key = testsupport::onPostgres ? "id" : "rowid";
    QSqlQuery records = dataset::execute(
        m_fixture.db(), "SELECT program, port, first_key, last_key FROM downloads ORDER BY id", {}, "history");
    QList<QVariantList> history; // read whole first: PostgreSQL's driver runs one query at a time
    while (records.next())
        history << QVariantList{records.value(0), records.value(1), records.value(2), records.value(3)};
    QStringList seen;
    for (const QVariantList& record : history) {
        // BETWEEN includes both ends, so first_key and last_key are themselves rows of the record.
        QSqlQuery rows = dataset::execute(
            m_fixture.db(), "SELECT \"Barcode number\" FROM output WHERE " + key + " BETWEEN ? AND ? ORDER BY " + key,
            {record[2], record[3]}, "rows");
        QStringList numbers;
        while (rows.next())
            numbers << rows.value(0).toString();
        // The port of these records is the path of the file read. Its folder is a scratch folder
        // that changes from run to run, so the file name alone is compared.
        seen << record[0].toString() + " " + QFileInfo(record[1].toString()).fileName() + ": " + numbers.join(',');
    }
    // The restore's own record comes last and spans the rows of both imports, since it stored them
    // all.
    QCOMPARE(seen, (QStringList{"scanlet-db import first.csv: a1,a3", "scanlet-db import second.csv: b1,b2",
                                "scanlet-db restore history.db: a1,a3,b1,b2"}));
}

void TestBackupRestore::restoreAsksFirst()
{
    m_fixture.addRows({rowA});
    QCOMPARE(tool({"backup", path("one.db")}).status, 0);
    m_fixture.addRows({rowB});
    // The empty answer is end of input without a line, as from a script that pipes nothing in. It
    // and an unknown word must count as a refusal, just like "n".
    for (const QByteArray& answer : {QByteArray("n\n"), QByteArray(), QByteArray("maybe\n")}) {
        const Run declined = tool({"restore", path("one.db")}, answer);
        QCOMPARE(declined.status, 1);
        QVERIFY2(declined.out.contains("Replace the 2 rows of") && declined.out.contains("with the 1 row of") &&
                     declined.out.contains("Nothing was changed."),
                 qPrintable(declined.out));
        QCOMPARE(m_fixture.rows(), (Rows{rowA, rowB}));
    }
    QCOMPARE(tool({"restore", path("one.db")}, "y\n").status, 0);
    QCOMPARE(m_fixture.rows(), Rows{rowA});
}

// Each row names the kind of file to make and a part of the message expected for it. The kinds run
// from what is no database at all to a real backup with damaged pages.
void TestBackupRestore::restoreRefusesWhatIsNoBarcodeTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("a CSV file") << "csv"
                                << "it is not an SQLite database";
    QTest::newRow("random bytes") << "random"
                                  << "it is not an SQLite database";
    QTest::newRow("an SQLite database of other tables") << "other tables"
                                                        << "it holds no table \"output\"; its tables are: orders";
    QTest::newRow("a table without a time stamp") << "no timestamp"
                                                  << "has no field \"Timestamp\"";
    QTest::newRow("a damaged backup") << "damaged"
                                      << "is not a backup of the table \"output\"";
    QTest::newRow("a folder") << "folder"
                              << "not a plain file";
    QTest::newRow("nothing") << "missing"
                             << "does not exist";
}

// Each kind builds its own file at the same path. "missing" matches no branch, so nothing exists
// there when the restore runs.
void TestBackupRestore::restoreRefusesWhatIsNoBarcodeTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    m_fixture.addRows({rowA});
    const QString file = path("backup.db");
    // Makes the database with the sqlite3 command line tool, which must be on the PATH, so that
    // scanlet-db has no part in the file.
    const auto sqlite = [&](const QString& sql) {
        QProcess sqlite3;
        sqlite3.start("sqlite3", {file, sql});
        QVERIFY(sqlite3.waitForFinished() && sqlite3.exitCode() == 0);
    };
    QFile bytes(file);
    if (kind == "csv" || kind == "random") {
        QVERIFY(bytes.open(QIODevice::WriteOnly));
        QByteArray text = "\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n";
        if (kind == "random") {
            text = QByteArray(4096, '\0');
            // The fixed seed gives the same bytes in each run, so a failure can be repeated.
            QRandomGenerator random(3);
            for (char& byte : text)
                byte = char(random.bounded(256));
        }
        bytes.write(text);
        bytes.close();
    }
    if (kind == "other tables")
        sqlite("CREATE TABLE orders (id INTEGER)");
    if (kind == "no timestamp")
        sqlite("CREATE TABLE output (\"Barcode number\" TEXT, \"Barcode type\" TEXT)");
    if (kind == "damaged") {
        // The second backup goes over the first at the same path, so replacing an existing backup
        // is exercised as well. The 2000 added rows make the file large enough for its middle to
        // lie far from the header.
        QCOMPARE(tool({"backup", file}).status, 0);
        for (int i = 0; i < 2000; ++i)
            m_fixture.addRows({rowA});
        QCOMPARE(tool({"backup", file}).status, 0);
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        // Overwriting the middle leaves the SQLite header at the start intact. The file still
        // looks like a database, and the damage has to be found in its contents.
        bytes.seek(bytes.size() / 2);
        bytes.write(QByteArray(3000, '\x5A'));
        bytes.close();
        // Back to the single row that the comparison at the end expects for each kind.
        dataset::execute(m_fixture.db(), "DELETE FROM output", {}, "delete");
        m_fixture.addRows({rowA});
    }
    if (kind == "folder")
        QVERIFY(QDir().mkpath(file));
    const Run refused = tool({"restore", file, "--yes"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(says) && refused.err.contains("Nothing was restored: the table is as it was."),
             qPrintable(refused.err));
    QCOMPARE(m_fixture.rows(), Rows{rowA});
}

// A row that the table refuses comes after the rows are deleted: all of it is undone.
void TestBackupRestore::aFailedRestoreLeavesTheTableAsItWas()
{
    // The row to be refused stands in the middle, so rowA can already be back in the table when
    // the restore fails.
    m_fixture.addRows({rowA, {"no", "EAN-13", "2026-12-01 08:32:00"}, rowC});
    QCOMPARE(tool({"backup", path("with-no.db")}).status, 0);
    dataset::execute(m_fixture.db(), "DELETE FROM output WHERE \"Barcode number\" = 'no'", {}, "delete");
    m_fixture.addRows({rowB});
    m_fixture.refuseBarcode("no");
    const Run failed = tool({"restore", path("with-no.db"), "--yes"});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains("Nothing was restored"), qPrintable(failed.err));
    // rowB was added last, so this order is that of the table before the restore. The backup would
    // have given rowA, "no", rowC.
    QCOMPARE(m_fixture.rows(), (Rows{rowA, rowC, rowB}));
}

void TestBackupRestore::aFailedBackupLeavesAnEarlierFileAsItWas()
{
    QFile earlier(path("friday.db"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // The text is no database, so any write to the file would show in the byte comparison below.
    earlier.write("an earlier backup");
    earlier.close();
    dataset::execute(m_fixture.db(), "DROP TABLE output", {}, "drop");
    const Run failed = tool({"backup", path("friday.db")});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains("scanlet-db init") && failed.err.contains("No backup was written"),
             qPrintable(failed.err));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier backup"));
    QCOMPARE(QDir(m_fixture.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"friday.db"});
    // With SQLite the table is itself a file that could be named as the target, and a backup onto
    // it would overwrite its own source.
    if (!testsupport::onPostgres) {
        const Run itself = tool({"backup", m_fixture.tablePath()});
        QCOMPARE(itself.status, 1);
        QVERIFY2(itself.err.contains("it is the table of the alias"), qPrintable(itself.err));
    }
}

// NULL and the empty text come back as they went, through the backup file and the restore.
void TestBackupRestore::nullsAndEmptyTextsStayApart()
{
    // Comparing NULL with '' yields NULL, not false, which is why the last column can be null and
    // is shown as "-". The row e1 has an empty type, giving 0, 0, 1; n1 has NULLs, giving 1, 1 and
    // "-".
    const QString kinds = "SELECT \"Barcode number\", \"Barcode type\" IS NULL, \"Timestamp\" IS NULL, "
                          "\"Barcode type\" = '' FROM output ORDER BY \"Barcode number\"";
    const auto kindsIn = [&](const QSqlDatabase& db) {
        QStringList found;
        QSqlQuery query = dataset::execute(db, kinds, {}, "read");
        while (query.next())
            found << QString("%1 %2 %3 %4")
                         .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                              query.value(3).isNull() ? "-" : query.value(3).toString());
        return found;
    };
    dataset::execute(m_fixture.db(),
                     "INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") VALUES "
                     "('e1', '', ''), ('n1', NULL, NULL)",
                     {}, "insert");
    // PostgreSQL returns these tests as booleans, SQLite as the integers 0 and 1.
    const QStringList expected = testsupport::onPostgres ? QStringList{"e1 false false true", "n1 true true -"}
                                                         : QStringList{"e1 0 0 1", "n1 1 1 -"};
    QCOMPARE(kindsIn(m_fixture.db()), expected);
    QCOMPARE(tool({"backup", path("nulls.db")}).status, 0);
    {
        // The backup is an SQLite file whichever database holds the table, so the integer form is
        // expected here even on PostgreSQL.
        QSqlDatabase backup = QSqlDatabase::addDatabase("QSQLITE", "test.nulls");
        backup.setDatabaseName(path("nulls.db"));
        QVERIFY(backup.open());
        QCOMPARE(kindsIn(backup), (QStringList{"e1 0 0 1", "n1 1 1 -"}));
    }
    QSqlDatabase::removeDatabase("test.nulls");
    dataset::execute(m_fixture.db(), "DELETE FROM output", {}, "delete");
    QCOMPARE(tool({"restore", path("nulls.db"), "--yes"}).status, 0);
    QCOMPARE(kindsIn(m_fixture.db()), expected);
}

// The window posts each row as it extracts; every backup taken meanwhile holds the rows posted
// until one moment, whole and in order, and passes the integrity check.
void TestBackupRestore::backupsDuringAnExtractionAreEachAConsistentSnapshot()
{
    if (testsupport::onPostgres)
        QSKIP("the window extracts into the SQLite table; PostgreSQL's snapshot is its own");
    constexpr int barcodes = 3000;
    VirtualScanner scanner({"--generate", QString::number(barcodes), "--digits", "8", "--no-pacing"});
    QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
    m_fixture.closeConnection();
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The window process finds its COM1 through this variable, so it has to be in the environment
    // before the start.
    environment.insert("SCANLET_COM1", scanner.devicePath());
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(EXTRACTION_VICTIM);
    QVERIFY(window.waitForStarted());

    QList<Rows> snapshots;
    for (int i = 0; window.state() != QProcess::NotRunning; ++i) {
        // Two file names take turns, so from the third backup on each one replaces an earlier
        // file. That is harmless to the comparison, as the rows are read out before the name comes
        // round again.
        const QString file = path(QString("snapshot-%1.db").arg(i % 2));
        try {
            dataset::backupTable("scanlet", "output.db", testsupport::barcodeFields, file);
        } catch (const dataset::DatabaseError& error) {
            QFAIL(error.what());
        }
        snapshots << rowsOfBackup(file);
        // No event loop runs in this test, so QProcess learns of the exit through this call.
        // Without it state() would stay at Running and the loop would not end.
        window.waitForFinished(0);
    }
    window.waitForFinished();
    QCOMPARE(window.exitCode(), 0);
    const Rows stored = m_fixture.rows();
    QCOMPARE(stored.size(), barcodes);
    int meanwhile = 0;
    for (const Rows& snapshot : std::as_const(snapshots)) {
        // A snapshot of n rows must equal the first n rows finally stored. A row that is missing,
        // doubled, half written or out of order breaks the match.
        QCOMPARE(snapshot, stored.mid(0, snapshot.size()));
        // Counts the snapshots with 1 to 2999 rows. Empty and full ones match trivially and prove
        // nothing about backing up during the writes, so at least one partial snapshot is required
        // below.
        meanwhile += !snapshot.isEmpty() && snapshot.size() < barcodes;
    }
    QVERIFY2(meanwhile > 0, qPrintable(QString("no backup of %1 fell within the extraction").arg(snapshots.size())));
    qInfo("%lld backups, %d of them taken while the rows were being stored", qlonglong(snapshots.size()), meanwhile);
}

QTEST_MAIN(TestBackupRestore)
#include "TestBackupRestore.moc"
