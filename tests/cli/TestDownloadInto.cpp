// scanlet-cli download into a table and --erase, step by step, against the virtual scanner: a line
// fault at each step, a table that cannot be written, a kill at any moment, and the order of the
// last sync to disk and the erase command on the line.
#include "CliRun.h"
#include "SyscallLog.h"
#include "TempBarcodeStore.h"

#include <QElapsedTimer>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <sys/resource.h>

using namespace testsupport;
using Rows = QList<QStringList>;

namespace
{

// Latin-1 data, a code above 15 and an empty barcode.
const QStringList kMemory{
    "2 2026-12-01T08:30:00 4006381333931",
    "4 2026-12-01T08:31:05 CODE39-TEXT",
    "65 2026-12-02T23:59:59 caf\\xe9",
    "8 2026-12-03T00:00:01",
};

// A table, a virtual scanner holding a memory, and a folder for the CSV file.
struct Rig {
    TempBarcodeStore store;
    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the scanner object goes before the folder that
    // holds its memory file.
    std::unique_ptr<VirtualScanner> sim;
    // What the scanner held at first, kept because an erase empties the scanner itself.
    QStringList memory;

    // Tests call sim->start() themselves, after this constructor: by then the file has gone out of
    // scope and its buffered text is on disk for the scanner to read.
    explicit Rig(const QStringList& simArgs, const QStringList& memoryLines = kMemory) : memory(memoryLines)
    {
        QFile file(dir.filePath("memory.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(memoryLines.join('\n').toLatin1() + '\n');
        sim = std::make_unique<VirtualScanner>(QStringList{"--memory", file.fileName()} + simArgs);
    }
    QString csv() const { return dir.filePath("out.csv"); }
    // Taken from the test's own environment and handed on explicitly, since cliEnvironment()
    // points the tool at a folder that does not exist when it gets none.
    QString configHome() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
    // COM1 is only a name here: cliEnvironment() maps it to the virtual scanner's device.
    QStringList args(const QStringList& more) const { return QStringList{"--port", "COM1"} + more; }
    CliRun run(const QStringList& more) { return cli(args(more), sim->devicePath(), configHome()); }
    // In the form the table stores, so that scanner and table can be compared row by row.
    Rows scannerRows() const { return rowsOf(sim->state().barcodes); }
    // A missing file and an empty one both give an empty array, which is what the tests expect
    // when nothing was stored.
    QByteArray csvText() const
    {
        QFile file(csv());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every barcode the scanner held at first is still in it or in the table.
    bool nothingLost()
    {
        // This looks for presence and does not count, so memories used with it should hold
        // distinct barcodes. With four barcodes erased from the scanner and all four in the table
        // the answer is true; one found in neither place makes it false.
        const Rows scanner = scannerRows();
        const Rows table = store.rows();
        for (const QStringList& row : rowsOf(memory))
            if (!scanner.contains(row) && !table.contains(row))
                return false;
        return true;
    }
};

// Builds the expected file independently of the tool: every field quoted, inner quotes doubled
// (a"b becomes "a""b"), lines ended by CR LF, text in UTF-8. The byte E9 in the scanner's Latin-1
// data therefore appears as C3 A9.
QByteArray csvOf(const Rows& rows)
{
    QByteArray csv = "\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n";
    for (const QStringList& row : rows) {
        QStringList quoted;
        // A copy, because replace() changes the string in place.
        for (QString field : row)
            quoted << '"' + field.replace('"', "\"\"") + '"';
        csv += quoted.join(',').toUtf8() + "\r\n";
    }
    return csv;
}

// The download history's rows, oldest first: the fields asked for, as text.
Rows historyOf(TempBarcodeStore& store, const QString& fields)
{
    Rows records;
    // The fields go into the statement as they are, so a caller can ask for expressions as well:
    // "erased_at IS NULL" comes back as "1" or "0". A NULL comes back as an empty string.
    QSqlQuery query = store.exec("SELECT " + fields + " FROM downloads ORDER BY id");
    while (query.next()) {
        QStringList record;
        for (int i = 0; i < query.record().count(); ++i)
            record << query.value(i).toString();
        records << record;
    }
    return records;
}

QString integrityOf(TempBarcodeStore& store)
{
    // SQLite answers with the single row "ok" for a sound database, and otherwise with the
    // problems it found, of which the first is returned.
    QSqlQuery check = store.exec("PRAGMA integrity_check");
    return check.next() ? check.value(0).toString() : QString("no answer");
}

} // namespace

// Runs the real scanlet-cli against a virtual scanner and a temporary table, and checks that a
// barcode leaves the scanner only once it is stored. Each test builds a Rig, starts its scanner
// and runs the tool, then compares the exit status and messages with what the table, the CSV file
// and the scanner hold. An erasing run reads the memory, stores it, reads it again, erases and
// reads once more, and the fault tests break that chain at each link. Tests that must act during a
// run, or limit or trace it, start the process themselves instead of using Rig::run().
class TestDownloadInto : public QObject
{
    Q_OBJECT

  private slots:
    void intoTheTableAsTheWindowStoresThem()
    {
        // Without pacing the scanner does not imitate the line's speed, so the run is quick.
        Rig rig({"--no-pacing"});
        QVERIFY2(rig.sim->start(), qPrintable(rig.sim->errorText()));
        const Rows expected = rowsOf(kMemory);
        // Checks the helper itself before it serves as the yardstick: code 65 has no name of its
        // own and becomes "Other", \xe9 becomes one character, and the T in the timestamp becomes
        // a space.
        QCOMPARE(expected.at(2), (QStringList{QString("caf") + QChar(0xE9), "Other", "2026-12-02 23:59:59"}));

        CliRun run = rig.run({"download", "--into"}); // the default alias: the window's table
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Stored 4 of 4 barcodes"), run.out.constData());
        QCOMPARE(rig.store.rows(), expected);
        // Without --erase the scanner keeps everything, which the second run below depends on.
        QCOMPARE(rig.scannerRows(), expected);

        run = rig.run({"download", "--into", "scanlet", "--csv", rig.csv(), "--erase"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Erased the scanner's memory"), run.out.constData());
        QCOMPARE(rig.store.rows(), expected + expected); // keep: the default, as the window does
        // The file holds this download's four rows only, while the table now has eight.
        QCOMPARE(rig.csvText(), csvOf(expected));
        QVERIFY(rig.scannerRows().isEmpty());
        QCOMPARE(rig.sim->state().number("erases"), 1);
    }

    void aRepeatedDownloadLeavesOutWhatTheTableHolds()
    {
        Rig rig({"--no-pacing"});
        QVERIFY(rig.sim->start());
        QCOMPARE(rig.run({"download", "--into", "scanlet"}).status, 0);
        // All four rows are in the table already, so none is added, yet the erase still goes
        // ahead: being stored earlier counts as being stored.
        const CliRun run = rig.run({"download", "--into", "scanlet", "--duplicates", "skip", "--erase"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Stored 0 of 4 barcodes") && run.out.contains("4 left out"), run.out.constData());
        QCOMPARE(rig.store.rows(), rowsOf(kMemory));
        QVERIFY(rig.scannerRows().isEmpty());
    }

    // download --into --csv --erase with one fault of the line at one step.
    void eachStepFailsWithItsOwnStatus_data()
    {
        // A fault names what goes wrong, then the exchange and which occurrence of it: upload#1 is
        // the read that gets stored, upload#2 the check before the erase, upload#3 the check after
        // it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("leftInScanner");
        // When the first read fails there is nothing complete to store, so table and file stay
        // empty and the scanner keeps its four barcodes.
        QTest::newRow("first read stops") << "truncate:upload#1:30" << 4 << "stopped after 30 bytes" << false << 4;
        QTest::newRow("first read corrupt") << "crc:upload#1" << 5 << "CRC" << false << 4;
        QTest::newRow("first read unanswered") << "silence:upload#1" << 4 << "no answer" << false << 4;
        // From here on the rows are stored before the fault strikes, so the run fails with the
        // table and the file complete.
        QTest::newRow("second read stops") << "truncate:upload#2:30" << 9 << "second read" << true << 4;
        QTest::newRow("second read refused") << "nak:upload#2" << 9 << "nothing was erased" << true << 4;
        // A barcode scanned after the first read makes the second read differ, 5 against 4.
        // Erasing then would lose the fifth, which is in no table.
        QTest::newRow("scanned meanwhile") << "scan:upload#1" << 9 << "4 barcodes then, 5 now" << true << 5;
        QTest::newRow("erase refused") << "nak:clear" << 10 << "may or may not" << true << 4;
        // The scanner did erase, as the 0 left shows, but the tool never hears of it. In the
        // refused case above all 4 remain, and the tool reports both with the same status.
        QTest::newRow("erase answer lost") << "silence:clear" << 10 << "may or may not" << true << 0;
        QTest::newRow("erase answer corrupt") << "crc:clear" << 10 << "CRC" << true << 0;
        // The erase was answered, and only the read that should prove it fails, hence a status of
        // its own.
        QTest::newRow("last read fails") << "truncate:upload#3:10" << 11 << "cannot be read" << true << 0;
    }
    void eachStepFailsWithItsOwnStatus()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        QFETCH(int, leftInScanner);
        Rig rig({"--no-pacing", "--fault", fault});
        QVERIFY(rig.sim->start());
        const CliRun run = rig.run({"download", "--into", "scanlet", "--csv", rig.csv(), "--erase"});
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(rig.store.rows(), stored ? rowsOf(kMemory) : Rows{});
        QCOMPARE(rig.csvText(), stored ? csvOf(rowsOf(kMemory)) : QByteArray());
        QCOMPARE(rig.scannerRows().size(), leftInScanner);
        QVERIFY(rig.nothingLost());
        // The history records what was stored, and that the erase did not happen or is unproved.
        const Rows history = stored ? historyOf(rig.store, "rows_added, erased_at IS NOT NULL, erase_result") : Rows{};
        if (stored) {
            QCOMPARE(history.size(), 1);
            // erased_at is set even when the second read failed and no erase was sent, so that
            // column alone does not show that the scanner was emptied; erase_result has to be read
            // with it.
            QCOMPARE(history[0].mid(0, 2), (QStringList{"4", "1"}));
            QVERIFY2(history[0][2].startsWith(QString("not erased (exit status %1)").arg(status)),
                     qPrintable(history[0][2]));
        }
    }

    // One record per download, in the transaction of its rows, with the erase's outcome after it.
    void eachDownloadIsOnRecord()
    {
        Rig rig({"--no-pacing"});
        QVERIFY(rig.sim->start());
        QCOMPARE(rig.run({"download", "--into", "scanlet"}).status, 0);
        QCOMPARE(rig.run({"download", "--into", "scanlet", "--duplicates", "skip", "--erase"}).status, 0);
        // The order of these fields has to match the lists compared below, the first five of which
        // are the same for both runs.
        const Rows history = historyOf(rig.store, "program, port, device_path, device_id, software_version, "
                                                  "barcodes_read, rows_added, rows_skipped, first_key, last_key, "
                                                  "erased_at IS NULL, erase_result, started <= ended");
        QCOMPARE(history.size(), 2);
        const QStringList scanner{"scanlet-cli download", "COM1", rig.sim->devicePath(), "000A1B2C3D4E5F60",
                                  "SIM01.00"};
        // Four read, four added, none left out, keys 1 to 4; erased_at is NULL, so the test for it
        // gives "1" and the result is empty.
        QCOMPARE(history[0], (scanner + QStringList{"4", "4", "0", "1", "4", "1", "", "1"}));
        // Nothing was added, so there is no key range and both keys come back empty.
        QCOMPARE(history[1],
                 (scanner + QStringList{"4", "0", "4", "", "", "0", "erased: the scanner then held 0 barcodes", "1"}));

        QProcess list;
        // No port is mapped: the listing needs only the table and the configuration folder.
        list.setProcessEnvironment(cliEnvironment({}, rig.configHome()));
        const QString scanletDb = qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tools/scanlet-db/scanlet-db";
        list.start(scanletDb, {"downloads"});
        QVERIFY(list.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("#1 ") && lines[0].contains("scanlet-cli download") &&
                     lines[0].contains("read 4, added 4 (keys 1-4), left out 0; not erased"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("read 4, added 0, left out 4; erase at "), qPrintable(lines[1]));
        // Tomorrow lies after both downloads, so the listing has to come out empty and say so.
        list.start(scanletDb, {"downloads", "--since", QDate::currentDate().addDays(1).toString("yyyy-MM-dd")});
        QVERIFY(list.waitForFinished(10000));
        QVERIFY(list.readAllStandardOutput().startsWith("No download is on record since"));
    }

    // A history that this user may not write costs the record, never the download.
    void aHistoryThatCannotBeWrittenKeepsTheDownload()
    {
        Rig rig({"--no-pacing"});
        QVERIFY(rig.sim->start());
        // This first run leaves the downloads table behind, which must exist before a trigger can
        // be put on it.
        QCOMPARE(rig.run({"download", "--into", "scanlet"}).status, 0);
        // Makes every later insert into the history fail with the text "closed", while inserts
        // into the barcode table still work.
        rig.store.exec("CREATE TRIGGER closed BEFORE INSERT ON downloads BEGIN SELECT RAISE(ABORT, 'closed'); END");
        const CliRun run = rig.run({"download", "--into", "scanlet", "--erase"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.contains("the download history was not written (the barcodes are stored all the same)") &&
                     run.err.contains("closed"),
                 qPrintable(run.err));
        QCOMPARE(rig.store.rows(), rowsOf(kMemory) + rowsOf(kMemory));
        QVERIFY(rig.scannerRows().isEmpty());
        // Only the first run's record is there; the second left none.
        QCOMPARE(historyOf(rig.store, "rows_added").size(), 1);
    }

    void aTableThatCannotBeWrittenErasesNothing_data()
    {
        // The problem's name selects the set-up in the test below, and the message is what the
        // tool must then say.
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "Create it with: scanlet-db init";
        QTest::newRow("read-only") << "read-only"
                                   << "read-only";
        QTest::newRow("held by another writer") << "locked"
                                                << "Another program is writing";
    }
    void aTableThatCannotBeWrittenErasesNothing()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        Rig rig({"--no-pacing"});
        QVERIFY(rig.sim->start());
        // A short wait for another writer, and a table in write-ahead mode like any the tool has used.
        QDir().mkpath(rig.configHome() + "/scanlet");
        QFile aliases(rig.configHome() + "/scanlet/aliases.ini");
        QVERIFY(aliases.open(QIODevice::WriteOnly));
        aliases.write("[scanlet]\ndriver=sqlite\nfolder=" + QFileInfo(rig.store.path()).path().toUtf8() +
                      "\nbusyTimeoutMs=300\n");
        aliases.close();
        rig.store.exec("PRAGMA journal_mode=WAL");
        if (problem == "missing")
            rig.store.exec("DROP TABLE output");
        if (problem == "read-only")
            QFile::setPermissions(rig.store.path(), QFile::ReadOwner | QFile::ReadGroup);
        if (problem == "locked") {
            // BEGIN IMMEDIATE takes SQLite's write lock at once, and this connection holds it
            // during the whole run of the tool.
            rig.store.exec("BEGIN IMMEDIATE");
            rig.store.exec("INSERT INTO output VALUES ('theirs', 'EAN-13', '2026-12-01 00:00:00')");
        }
        const CliRun run = rig.run({"download", "--into", "scanlet", "--erase"});
        // Undone before the checks, since a failing check returns at once and would leave the lock
        // held. The rollback also removes the row "theirs", so the table is empty again at the
        // end.
        if (problem == "locked")
            rig.store.exec("ROLLBACK");
        // Gives the owner write access back, in all three cases, so that the store can be used and
        // cleaned up normally.
        QFile::setPermissions(rig.store.path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(run.status, 8);
        QVERIFY2(run.err.contains(message) && run.err.contains("Nothing was erased"), qPrintable(run.err));
        QCOMPARE(rig.scannerRows(), rowsOf(kMemory));
        QCOMPARE(rig.sim->state().number("erases"), 0);
        // With the table gone there are no rows to ask for, so this case checks instead that the
        // scanner received no command.
        if (problem == "missing") // found before the scanner was read at all
            QCOMPARE(rig.sim->state().number("commands"), 0);
        else
            QVERIFY(rig.store.rows().isEmpty());
    }

    // SIGKILL at moments spread over a whole run. Each time the table stays sound and every
    // barcode is in the scanner or the table; a run after it, on the same port, takes the rest.
    void aKillAtAnyMomentLosesNothing()
    {
        // The 40 barcodes are all different, as nothingLost() needs: number 7 is 4006381300007 at
        // 08:07. Staying below 60 keeps the minutes valid.
        QStringList memory;
        for (int i = 0; i < 40; ++i)
            memory << QString("2 2026-12-01T08:%1:00 40063813%2").arg(i, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0'));
        // A kill can fall between storing and erasing. The next run then reads rows that the table
        // already has, and skip keeps them from being stored twice.
        const QStringList args{"download", "--into", "scanlet", "--duplicates", "skip", "--erase"};
        qint64 wholeRunMs = 0;
        {
            // An undisturbed run at the same speed and with the same memory gives the time over
            // which the kills are spread.
            Rig rig({"--baud", "38400"}, memory);
            QVERIFY(rig.sim->start());
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(rig.run(args).status, 0);
            wholeRunMs = clock.elapsed();
        }
        constexpr int kKills = 8;
        for (int kill = 0; kill < kKills; ++kill) {
            // For a whole run of 1600 ms the kills come at 10, 210, 410 and so on up to 1410 ms.
            // Multiplying before dividing keeps the steps even.
            const int atMs = static_cast<int>(wholeRunMs * kill / kKills) + 10;
            Rig rig({"--baud", "38400"}, memory);
            QVERIFY(rig.sim->start());
            QProcess process;
            process.setProcessEnvironment(cliEnvironment(rig.sim->devicePath(), rig.configHome()));
            process.start(cliProgram(), rig.args(args));
            QVERIFY(process.waitForStarted());
            QTest::qWait(atMs);
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(5000));
            const QString at = QString("killed after %1 ms").arg(atMs);
            // The database is examined before anything else runs on it, so a later run cannot hide
            // damage done by the kill.
            QVERIFY2(integrityOf(rig.store) == "ok", qPrintable(at));
            QVERIFY2(rig.nothingLost(), qPrintable(at));

            CliRun rest = rig.run(args);
            if (rest.status != 0) { // a starved machine can stall the virtual scanner past the byte gap
                QVERIFY2(rig.nothingLost(), qPrintable(at + ", then a failed rerun"));
                rest = rig.run(args);
            }
            QVERIFY2(rest.status == 0, qPrintable(at + ": " + rest.err));
            // Equality covers order and number too: no barcode is missing and none is stored
            // twice, wherever the kill fell. A run killed after its erase leaves an empty scanner,
            // and the next run must succeed with nothing to add.
            QVERIFY2(rig.store.rows() == rowsOf(memory), qPrintable(at));
            QVERIFY(rig.scannerRows().isEmpty());
        }
    }

    void sigtermStopsBetweenTwoExchanges()
    {
        QStringList memory;
        // The minutes wrap at 60, but the number keeps the barcodes apart: 15 and 75 both fall at
        // 09:15, as 4006381300015 and 4006381300075.
        for (int i = 0; i < 100; ++i)
            memory
                << QString("2 2026-12-01T09:%1:00 40063813%2").arg(i % 60, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0'));
        Rig rig({}, memory); // at 9600 baud the upload takes about 2.5 s
        QVERIFY(rig.sim->start());
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(rig.sim->devicePath(), rig.configHome()));
        process.start(cliProgram(), rig.args({"download", "--into", "scanlet", "--erase"}));
        QVERIFY(process.waitForStarted());
        // Once the upload is on its way: interrogate, then upload.
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim->state().number("commands") >= 2, 10000);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        // A program that leaves SIGTERM to the system's default would show as a crash here. A
        // normal exit means that it caught the signal and ended in its own way.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 12);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains("stopped by a signal before storing"));
        QVERIFY(rig.store.rows().isEmpty());
        QCOMPARE(rig.scannerRows().size(), 100);
        QCOMPARE(rig.run({"info"}).status, 0); // the port was let go as after any run
    }

    // A CSV file that cannot be written says the system's reason, and nothing is erased; a file
    // size limit is such a failure, not a signal that ends the program without a word.
    void aFullDiskSaysWhyAndErasesNothing_data()
    {
        QTest::addColumn<QString>("csv"); // empty: the rig's own file, under a file size limit; "table": --into
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // The expected text comes from strerror, so the test does not depend on the wording of the
        // C library.
        const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::newRow("a file size limit") << "" << 7 << "cannot write %1: " + tooLarge;
        // On Linux, writing to /dev/full always fails with ENOSPC.
        QTest::newRow("a full device") << "/dev/full" << 7
                                       << "cannot write %1: " + QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("the table past a file size limit") << "table" << 8 << "The system says: " + tooLarge;
    }
    void aFullDiskSaysWhyAndErasesNothing()
    {
        QFETCH(QString, csv);
        QFETCH(int, status);
        QFETCH(QString, says);
        QStringList memory;
        // A CSV row takes at least 40 bytes even without its type (15 for the quoted number, 21
        // for the quoted timestamp, 4 for commas and line end), so 100 rows go far past the limit
        // of 1024.
        for (int i = 0; i < 100; ++i)
            memory << QString("2 2026-12-01T08:30:00 %1").arg(4006381333931LL + i);
        Rig rig({"--no-pacing"}, memory);
        QVERIFY(rig.sim->start());
        const bool intoTable = csv == "table";
        // Has to be worked out before the next statement fills in csv, because the empty string is
        // what marks the first case.
        const bool limited = csv.isEmpty() || intoTable;
        if (csv.isEmpty())
            csv = rig.csv();
        rig.store.exec("PRAGMA journal_mode=WAL");
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(rig.sim->devicePath(), rig.configHome()));
        // The modifier runs in the child between fork and exec, so the limit binds the tool and
        // not the test.
        if (limited)
            process.setChildProcessModifier([] {
                // Room for the port's lock file, not for the CSV of 100 barcodes.
                const rlimit small{1024, 1024};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        const QStringList to = intoTable ? QStringList{"--into", "scanlet"} : QStringList{"--csv", csv};
        process.start(cliProgram(),
                      rig.args(QStringList{"download"} + to) + (limited ? QStringList{"--erase"} : QStringList{}));
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // By default the system ends a process that passes its file size limit with SIGXFSZ, which
        // would show as a crash here.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == status, qPrintable(err));
        QVERIFY2(err.contains(says.arg(csv)), qPrintable(err));
        QCOMPARE(rig.sim->state().number("erases"), 0);
        QCOMPARE(rig.scannerRows(), rowsOf(memory));
        // Hidden files are listed as well, so a half-written CSV file or a temporary one left
        // behind would be noticed.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"memory.txt"});
        QVERIFY(rig.store.rows().isEmpty());
    }

    // strace shows the order of the system calls: the table's write-ahead log synced after its
    // last write, the CSV file synced, renamed into place and its folder synced, and only then
    // the erase command written to the line.
    void theEraseWaitsForTheDisk()
    {
        // Tracing a trivial program shows more than finding strace would, since it may be
        // installed and still not be allowed to trace.
        QProcess probe;
        probe.start("strace", {"-o", "/dev/null", "true"});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("strace cannot trace here (scripts/install-deps.sh test installs it; a container may forbid ptrace)");
        Rig rig({"--no-pacing"});
        QVERIFY(rig.sim->start());
        const QString log = rig.dir.filePath("strace.log");
        QProcess traced;
        traced.setProcessEnvironment(cliEnvironment(rig.sim->devicePath(), rig.configHome()));
        // -f follows child processes and threads, and -y prints the path behind each file
        // descriptor, by which the calls can be matched to files below.
        traced.start("strace", QStringList{"-f", "-y", "-o", log, "-e",
                                           "trace=write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,linkat",
                                           cliProgram()} +
                                   rig.args({"download", "--into", "scanlet", "--csv", rig.csv(), "--erase"}));
        QVERIFY(traced.waitForFinished(30000));
        QCOMPARE(traced.exitCode(), 0);
        QVERIFY(rig.scannerRows().isEmpty());

        const SyscallLog calls(log);
        const QString wal = rig.store.path() + "-wal";
        const QString csvFolder = QFileInfo(rig.csv()).path();
        // The erase is the reference point: the searches below are bounded by it or by the CSV
        // file's placing, so calls made after the erase do not count.
        const qsizetype erase = calls.last(SyscallLog::command(2));
        QVERIFY2(erase >= 0, "no erase command on the line");
        const qsizetype walWrite = calls.last(SyscallLog::writeTo(wal), erase);
        QVERIFY2(walWrite >= 0, "no write to the write-ahead log before the erase");
        // Comparing with the last write matters. If that write were call 40, a sync at 39 would
        // leave it uncovered, while one at 41 covers it.
        QVERIFY2(calls.last(SyscallLog::syncOf(wal), erase) > walWrite, "the log is not synced before the erase");
        const qsizetype csvInPlace = calls.last(SyscallLog::placed(rig.csv()), erase);
        QVERIFY2(csvInPlace >= 0, "the CSV file is not in place before the erase");
        // Any sync below the folder counts, because the file may carry a temporary name until it
        // is put in place.
        QVERIFY2(calls.last(SyscallLog::syncUnder(csvFolder), csvInPlace) >= 0,
                 "the CSV file is not synced before it is put in place");
        // Syncing a file does not secure its name: the entry made by the rename lives in the
        // folder, which needs a sync of its own afterwards.
        QVERIFY2(calls.last(SyscallLog::syncOf(csvFolder), erase) > csvInPlace,
                 "the CSV file's folder is not synced before the erase");
    }
};

// These tests use no widgets, so a core application is enough and they run without a display.
QTEST_GUILESS_MAIN(TestDownloadInto)
#include "TestDownloadInto.moc"
