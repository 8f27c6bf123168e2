// scanlet-db import, run as a user runs it: Paradox tables written with pxlib, CSV files in each
// dialect, the files that scanlet-cli and the exports write, and the faults that must leave the
// table as it was.
#include "CliRun.h"
#include "ParadoxFixture.h"
#include "ScanletDbTest.h"
#include "csv/CsvEncoder.h"

extern "C" {
#include <paradox.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>

#include <sys/stat.h>

using testsupport::ParadoxRecord;
using testsupport::ParadoxTableContents;
using Rows = QList<QStringList>;

namespace
{

using testsupport::rowA;
using testsupport::rowB;
using testsupport::rowC;
using Run = testsupport::ScanletDbRun;
using testsupport::scanletDb;

} // namespace

// Qt Test runs the private slots in turn and calls a slot ending in _data first to fill the rows
// its namesake fetches. The tests compare the whole content of the output table, so each one, and
// each data row, counts on starting from an empty table.
class TestImportCommand : public testsupport::ScanletDbTest
{
    Q_OBJECT
  private slots:
    void paradoxTables_data();
    void paradoxTables();
    void aTableWithoutTheBarcodeFieldIsRefused();
    void aStaleRecordCountIsNamedAndEveryRecordImported();
    void csvFiles_data();
    void csvFiles();
    void faultsLeaveTheTableAsItWas_data();
    void faultsLeaveTheTableAsItWas();
    void aTableHeldByAnotherWriterFailsClearly();
    void inputWithoutEndIsRefusedOrBounded_data();
    void inputWithoutEndIsRefusedOrBounded();
    void aFileCutShortWhileItIsReadIsNamed();
    void skipLeavesOutRowsAlreadyThereAndRepeats();
    void paradoxNullsStayNullAndCsvFieldsStayTexts();
    void aDryRunSaysWhatItWouldAddAndChangesNothing();
    void aHistoryThatCannotBeWrittenKeepsTheRows();
    void theDownloadAndTheExportsComeBackUnchanged();
    void aProgressLineOnlyOnATerminalAndForALongFile();
    void wrongOptionsAreUsageErrors();

  private:
    // Puts bytes into a file in the fixture's folder and returns its full path. WriteOnly
    // truncates, so writing a name again replaces the old content. The QFile closes as it goes out
    // of scope, so the bytes are on disk before the caller hands the path to another process.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // QString; qFatal stops the run instead.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(bytes);
        return file.fileName();
    }
    // Imports into the fixture's table, its connection closed meanwhile.
    Run importing(const QStringList& arguments) { return m_fixture.scanletDb(QStringList{"import"} + arguments); }
    // Clears output alone. The rows in downloads stay, so a test that calls this between imports
    // still has their history.
    void removeAllRows() { dataset::execute(m_fixture.db(), "DELETE FROM output", {}, "delete"); }
};

// Each row gives a table to write, the rows expected in the database and a piece of text that
// standard output must hold.
void TestImportCommand::paradoxTables_data()
{
    QTest::addColumn<ParadoxTableContents>("table");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("says");
    const auto oldTool = testsupport::oldToolFields();
    const ParadoxRecord ra{"4006381333931", "EAN-13", "2026-12-01 08:30:00"};
    // The byte 0xC9 is É in cp1252, so the barcode must arrive as CAFÉ-39, the first field of
    // rowB.
    QTest::newRow("the old tool's table, cp1252")
        << ParadoxTableContents{oldTool, {ra, {"CAF\xC9-39", "Code 39", "2026-12-01 08:31:00"}}} << Rows{rowA, rowB}
        << "Paradox 7.0 table, code page cp1252";
    // The same É is the byte 0x90 in cp850. Read as cp1252 it would be another character, so this
    // row fails if the code page in the header is ignored. The 850 and 50 after the records come
    // back in the message as cp850 and 5.0.
    QTest::newRow("cp850, table version 5.0")
        << ParadoxTableContents{oldTool, {ra, {"CAF\x90-39", "Code 39", "2026-12-01 08:31:00"}}, 850, 50}
        << Rows{rowA, rowB} << "Paradox 5.0 table, code page cp850";
    // With 0 as the code page, the byte 0xC9 must still come out as É and the output must say that
    // cp1252 was used.
    QTest::newRow("a header that names no code page")
        << ParadoxTableContents{oldTool, {{"CAF\xC9-39", "Code 39", "2026-12-01 08:31:00"}}, 0} << Rows{rowB}
        << "cp1252";
    // Field names are matched without regard to case, and a native timestamp must give the same
    // text as the alpha field of the old tool's table.
    QTest::newRow("a timestamp field, names in other cases") << ParadoxTableContents{{{"BARCODE NUMBER", pxfAlpha, 13},
                                                                                      {"barcode type", pxfAlpha, 6},
                                                                                      {"TimeStamp", pxfTimestamp, 8}},
                                                                                     {ra}}
                                                             << Rows{rowA} << "Read 1 row";
    // A date has no time of day, so 2026-12-01 becomes midnight, 2026-12-01 00:00:00. The missing
    // type field does not stop the import.
    QTest::newRow("a date field") << ParadoxTableContents{{{"Barcode number", pxfAlpha, 13}, {"Timestamp", pxfDate, 4}},
                                                          {{"4006381333931", "2026-12-01"}}}
                                  << Rows{{"4006381333931", "", "2026-12-01 00:00:00"}}
                                  << "no field \"Barcode type\": it is left empty";
    // The wanted fields stand between others, so they have to be found by name and not by
    // position. The message lists the ones left out in table order.
    QTest::newRow("extra fields are listed and left out")
        << ParadoxTableContents{{{"Id", pxfLong, 4},
                                 {"Barcode number", pxfAlpha, 13},
                                 {"Notes", pxfMemoBLOb, 11},
                                 {"Barcode type", pxfAlpha, 10},
                                 {"Timestamp", pxfAlpha, 19},
                                 {"Weight", pxfNumber, 8}},
                                {{"1", ra[0], QByteArray(500, 'n'), ra[1], ra[2], "2.5"}}}
        << Rows{rowA} << "Left out the fields \"Id\", \"Notes\", \"Weight\".";
    // The 150 characters do not fit in the 11 bytes the field has in the record, so a full barcode
    // here proves that the memo file was read as well.
    QTest::newRow("a barcode in the memo file")
        << ParadoxTableContents{{{"Barcode number", pxfMemoBLOb, 11}}, {{QByteArray(150, '7')}}}
        << Rows{{QString(150, '7'), "", ""}} << "memo file";
    // No records is a success, not a fault: the run must exit with 0 and add 0 rows.
    QTest::newRow("an empty table") << ParadoxTableContents{oldTool, {}} << Rows{} << "Read 0 rows";
}

void TestImportCommand::paradoxTables()
{
    QFETCH(ParadoxTableContents, table);
    QFETCH(Rows, rows);
    QFETCH(QString, says);
    testsupport::writeParadoxTable(path("output.db"), table);
    const Run done = importing({path("output.db")});
    QCOMPARE(done.status, 0);
    QVERIFY2(done.out.contains(says), qPrintable(done.out));
    // The text stops at "row", without the plural s, so it matches both "Added 1 row" and "Added 0
    // rows".
    QVERIFY2(done.out.contains(QString("Added %1 row").arg(rows.size())), qPrintable(done.out));
    QCOMPARE(m_fixture.rows(), rows);
}

// A Paradox field called "Barcode" is not taken for "Barcode number", although a CSV heading
// "Barcode" is accepted. The refusal lists the fields that were found with their types, so that
// the user can see which table was picked.
void TestImportCommand::aTableWithoutTheBarcodeFieldIsRefused()
{
    testsupport::writeParadoxTable(path("orders.db"),
                                   {{{"Order", pxfLong, 4}, {"Barcode", pxfAlpha, 13}, {"Timestamp", pxfTimestamp, 8}},
                                    {{"1", "4006381333931", "2026-12-01 08:30:00"}}});
    const Run refused = importing({path("orders.db")});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("has no field \"Barcode number\"") &&
                 refused.err.contains("\"Order\" (long integer), \"Barcode\" (alpha), \"Timestamp\" (timestamp)"),
             qPrintable(refused.err));
    QVERIFY(m_fixture.rows().isEmpty());
}

// A 300-record table whose header, left by a program that stopped while it wrote, counts 100.
void TestImportCommand::aStaleRecordCountIsNamedAndEveryRecordImported()
{
    ParadoxTableContents contents{testsupport::oldToolFields(), {}};
    for (int i = 0; i < 300; ++i)
        contents.records << ParadoxRecord{QByteArray::number(4006381333931LL + i), "EAN-13", "2026-12-01 08:30:00"};
    testsupport::writeParadoxTable(path("output.db"), contents);
    QFile table(path("output.db"));
    // The header holds the record count in the four bytes from offset 6, lowest byte first, so 64
    // 00 00 00 in hex reads as 100. The data blocks are not touched and still hold 300 records.
    QVERIFY(table.open(QIODevice::ReadWrite) && table.seek(6));
    // The length 4 is passed because the zeros would otherwise end the string after its first
    // byte.
    table.write(QByteArray("\x64\0\0\0", 4));
    table.close();
    const Run done = importing({path("output.db")});
    QCOMPARE(done.status, 0);
    QVERIFY2(done.out.contains("Read 300 rows") &&
                 done.out.contains("header counts 100 records, and its data blocks hold 300: all 300 are read") &&
                 done.out.contains("Added 300 rows"),
             qPrintable(done.out));
    // The mismatch is explained in a sentence on standard output; a bare "300 != 100" must not
    // turn up on standard error beside it.
    QVERIFY2(!done.err.contains("300 != 100"), qPrintable(done.err));
    QCOMPARE(m_fixture.rows().size(), 300);
}

// No row says which dialect its text is in: separator, encoding and headings have to be recognised
// by the import, and the last column checks what it reports about them.
void TestImportCommand::csvFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("says");
    QTest::newRow("every field quoted, CRLF, as scanlet-cli writes")
        << QByteArray("\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n\"4006381333931\",\"EAN-13\",\"2026-12-01 "
                      "08:30:00\"\r\n\"CAFÉ-39\",\"Code 39\",\"2026-12-01 08:31:00\"\r\n")
        << QStringList{} << Rows{rowA, rowB} << "CSV, UTF-8, separated by commas, headings on line 1";
    // In UTF-8 the byte 0xC9 must be followed by a continuation byte. Here a hyphen follows, so
    // the text cannot be UTF-8 and is read as Windows-1252.
    QTest::newRow("semicolons in Windows-1252, headings in capitals and out of order, a column more")
        << QByteArray("TIMESTAMP;Notes;BARCODE NUMBER;Barcode Type\n2026-12-01 08:31:00;x;CAF\xC9-39;Code 39\n")
        << QStringList{} << Rows{rowB} << "Windows-1252, separated by semicolons";
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the B of "Barcode" is one.
    QTest::newRow("tabs in UTF-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "Barcode number\tBarcode type\tTimestamp\n4006381333931\tEAN-13\t2026-12-01 "
                      "08:30:00\n")
        << QStringList{} << Rows{rowA} << "UTF-8 with a byte order mark, separated by tabs";
    // The report's headings are shorter names for the same three columns, and are accepted without
    // --columns.
    QTest::newRow("the barcode report's headings")
        << QByteArray("Barcode,Type,Time stamp\r\n4006381333931,EAN-13,2026-12-01 08:30:00\r\n") << QStringList{}
        << Rows{rowA} << "Read 1 row";
    // With --columns the first line is data, not headings. The dash drops the second column, so
    // "junk" and "more" appear nowhere and the type stays empty. The leading zeros of
    // 0012345678905 must survive whether or not the field is quoted.
    QTest::newRow("no headings, the columns named, one left out")
        << QByteArray("4006381333931,junk,2026-12-01 08:30:00\r\n\"0012345678905\",more,\"2026-12-02 23:59:59\"\r\n")
        << QStringList{"--columns", "number,-,timestamp"} << Rows{{rowA[0], "", rowA[2]}, {rowC[0], "", rowC[2]}}
        << "columns as --columns names them";
    // A blank line is skipped and not taken as a record with too few fields or an empty barcode:
    // five lines after the headings' own, two of them blank and the file's end aside, give two
    // rows.
    QTest::newRow("a barcode column alone, blank lines skipped")
        << QByteArray("Barcode number,Notes\r\n4006381333931,\r\n\r\n0012345678905,x\r\n\r\n") << QStringList{}
        << Rows{{rowA[0], "", ""}, {rowC[0], "", ""}} << "No column is headed \"Barcode type\": it is left empty.";
}

void TestImportCommand::csvFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(Rows, rows);
    QFETCH(QString, says);
    const Run done = importing(QStringList{write("scans.csv", text)} + options);
    QCOMPARE(done.status, 0);
    QVERIFY2(done.out.contains(says), qPrintable(done.out));
    QCOMPARE(m_fixture.rows(), rows);
}

// Each row must fail with exit status 1 and leave the one row that was there before. The line
// numbers in the messages count from 1 and include the headings.
void TestImportCommand::faultsLeaveTheTableAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text"); // empty: file is made by the test
    QTest::addColumn<QString>("says");
    QByteArray many = "Barcode number,Barcode type,Timestamp\n";
    for (int i = 0; i < 5000; ++i)
        many += QByteArray::number(4006381333931LL + i) + ",EAN-13,2026-12-01 08:30:00\n";
    QTest::newRow("a short row at the end of a long file")
        << "scans.csv" << many + "4006381333931,EAN-13\n"
        << "scans.csv, line 5002: 2 fields, where the headings name 3";
    QTest::newRow("a quoted field that never ends")
        << "scans.csv" << QByteArray("Barcode number\n1\n\"2\n3\n") << "line 3: a quoted field that never ends";
    // 0x81 cannot begin a character in UTF-8 and has no character assigned in Windows-1252, so
    // neither reading is left.
    QTest::newRow("a byte in neither encoding")
        << "scans.csv" << QByteArray("Barcode number\n1\n\x81x\n") << "line 3: the byte 0x81";
    // The bytes 0xC9 and 0xE9 would be letters in Windows-1252, but the mark has already settled
    // on UTF-8, so there is no falling back to the other encoding.
    QTest::newRow("UTF-8's byte order mark before other bytes") << "scans.csv"
                                                                << QByteArray("\xEF\xBB\xBF"
                                                                              "Barcode number\n\xC9t\xE9\n")
                                                                << "line 2: bytes that are not UTF-8";
    QTest::newRow("no barcode column") << "scans.csv" << QByteArray("Code,Type\n1,2\n")
                                       << "line 1: no column is headed \"Barcode number\"";
    // This row and the next both carry no text. The test creates scans.csv even when it is empty
    // but does not create missing.csv, which is what sets an empty file apart from a missing one.
    QTest::newRow("an empty file") << "scans.csv" << QByteArray() << "is empty";
    QTest::newRow("a missing file") << "missing.csv" << QByteArray() << "Cannot read";
    QTest::newRow("a truncated Paradox table") << "output.db" << QByteArray() << "is cut short";
    QTest::newRow("random bytes named .db") << "random.db" << QByteArray() << "is not a Paradox table";
    // A file that starts as an SQLite database does is recognised, and the message points to the
    // restore command instead of calling it a bad Paradox table.
    QTest::newRow("an SQLite file named .db") << "backup.db" << QByteArray() << "scanlet-db restore";
}

void TestImportCommand::faultsLeaveTheTableAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, says);
    // A row is put in first, so that the last check can tell a table left alone from one that was
    // emptied.
    m_fixture.addRows({rowC});
    if (!text.isEmpty() || file == "scans.csv")
        write(file, text);
    if (file == "output.db") {
        ParadoxTableContents contents{testsupport::oldToolFields(), {}};
        for (int i = 0; i < 300; ++i)
            contents.records << ParadoxRecord{QByteArray::number(4006381333931LL + i), "EAN-13", "2026-12-01 08:30:00"};
        testsupport::writeParadoxTable(path(file), contents);
        QFile table(path(file));
        // Cutting 3000 bytes off the end leaves the header whole, so it promises more data than
        // the file holds.
        QVERIFY(table.resize(table.size() - 3000));
    }
    if (file == "random.db") {
        QByteArray bytes(8192, '\0');
        // The fixed seed gives the same 8192 bytes in each run, so a failure can be repeated.
        QRandomGenerator random(12);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        write(file, bytes);
    }
    // SQLite's signature is 16 bytes long and ends in a zero, hence the explicit length. With 4080
    // zeros after it the file is 4096 bytes long.
    if (file == "backup.db")
        write(file, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    const Run failed = importing({path(file)});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains(says) && failed.err.contains("Nothing was imported: the table is as it was."),
             qPrintable(failed.err));
    QCOMPARE(m_fixture.rows(), Rows{rowC});
}

// A device is refused before it is opened; standard input and a FIFO are streamed, and what a
// record may hold is bounded, so an endless stream ends in a message naming the line.
void TestImportCommand::inputWithoutEndIsRefusedOrBounded_data()
{
    QTest::addColumn<QString>("file"); // "fifo": a FIFO fed zeros for ever
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray() << 1 << "/dev/zero is a device: scanlet-db import reads";
    QTest::newRow("a folder") << "/tmp" << QByteArray() << 1 << "/tmp is a folder";
    QTest::newRow("standard input") << "-" << QByteArray("Barcode number\n4006381333931\n") << 0 << "Added 1 row";
    // 3 << 20 is 3145728 bytes, 3 MiB without a line end, well past the limit of 1 MiB for one
    // record.
    QTest::newRow("standard input with no line end")
        << "-" << QByteArray(3 << 20, 'x') << 1 << "standard input, line 1: a record of more than 1 MiB";
    QTest::newRow("a FIFO of zeros") << "fifo" << QByteArray() << 1 << "fifo, line 1: a record of more than 1 MiB";
}

// The outcome decides where to look: a failure has its text on standard error and leaves no rows,
// a success has it on standard output and adds one.
void TestImportCommand::inputWithoutEndIsRefusedOrBounded()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, says);
    QProcess feeder;
    if (file == "fifo") {
        file = path("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        // The path goes in as $0, so the shell does not have to parse it. Opening a FIFO for
        // writing waits for a reader, so the feeder must be started first and sits there until the
        // import opens the other end. With exec, cat takes the shell's place and kill() reaches it
        // directly.
        feeder.start("sh", {"-c", "exec cat /dev/zero > \"$0\"", file});
        QVERIFY(feeder.waitForStarted());
    }
    const Run done = m_fixture.scanletDb({"import", file}, input);
    // For the rows without a FIFO the feeder was not started, and both calls then do nothing.
    feeder.kill();
    feeder.waitForFinished();
    QCOMPARE(done.status, status);
    QVERIFY2((status ? done.err : done.out).contains(says), qPrintable(done.out + done.err));
    QCOMPARE(m_fixture.rows().size(), status ? 0 : 1);
}

// Stopped once it has read a piece, the import finds its file cut to a quarter when it goes on.
void TestImportCommand::aFileCutShortWhileItIsReadIsNamed()
{
    // The file has to be long enough to be caught half read: a heading of 38 bytes and 400000 rows
    // of 41 make 16400038 bytes, of which a quarter, 4100009, is left after the cut.
    QByteArray text = "Barcode number,Barcode type,Timestamp\n";
    for (int i = 0; i < 400000; ++i)
        text += QByteArray::number(4006381333931LL + i) + ",EAN-13,2026-12-01 08:30:00\n";
    const QString file = write("scans.csv", text);
    // The program is started here directly, because its process id is needed while it runs; the
    // connection that importing() would have closed is therefore closed by hand.
    m_fixture.closeConnection();
    QProcess tool;
    tool.start(testsupport::scanletDbProgram(), {"import", file});
    QVERIFY(tool.waitForStarted());
    // Finds how far the import has read by looking for the descriptor in /proc that links to the
    // file and taking its offset from fdinfo. It gives 0 while the file is not open yet or is
    // closed again. The link holds the resolved path, so the comparison needs a file name that
    // does not pass through a symbolic link.
    const auto position = [&tool, &file]() -> qint64 {
        const QString fds = QString("/proc/%1/fd").arg(tool.processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget() == file) {
                QFile info(QString("/proc/%1/fdinfo/%2").arg(tool.processId()).arg(fd.fileName()));
                // The first line looks like "pos:", a tab and the number. mid(4) drops the label,
                // and trimmed() drops the tab and the line end.
                if (info.open(QIODevice::ReadOnly))
                    return info.readLine().mid(4).trimmed().toLongLong(); // "pos:\t..."
            }
        return 0;
    };
    QElapsedTimer waited;
    waited.start();
    // Waits for the first piece to be read, polling every 200 microseconds so as not to miss it.
    // The loop also ends after 20 seconds or when the program exits, so it cannot hang.
    while (position() == 0 && waited.elapsed() < 20000 && tool.state() == QProcess::Running)
        QThread::usleep(200);
    ::kill(pid_t(tool.processId()), SIGSTOP);
    QFile cut(file);
    // Taken while the program is stopped and before the cut. If the offset is already at the end,
    // shortening the file can no longer be noticed by reading it.
    const bool stillReading = position() < text.size();
    QVERIFY(cut.resize(text.size() / 4));
    ::kill(pid_t(tool.processId()), SIGCONT);
    // The program is resumed and waited for before the test may be skipped, since QSKIP returns at
    // once and would otherwise leave a stopped process behind.
    QVERIFY(tool.waitForFinished(60000));
    if (!stillReading)
        QSKIP("the import had read the whole file before it could be stopped");
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(err.contains(QString("scans.csv changed while it was read: it had %1 bytes when the import began, and "
                                  "has %2 now")
                              .arg(text.size())
                              .arg(text.size() / 4)) &&
                 err.contains("Nothing was imported"),
             qPrintable(err));
    QVERIFY(m_fixture.rows().isEmpty());
}

// A second connection holds the write lock for the whole import, which must give up with a message
// and not hang or add part of its rows.
void TestImportCommand::aTableHeldByAnotherWriterFailsClearly()
{
    const QString file = write("scans.csv", "Barcode number\n4006381333931\n");
    QSqlDatabase writer = m_fixture.db();
    // On SQLite, BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for
    // the first write. PostgreSQL has no such form, so the table is locked in a statement of its
    // own, in a mode that lets others read but not insert.
    dataset::execute(writer, testsupport::onPostgres ? "BEGIN" : "BEGIN IMMEDIATE", {}, "begin");
    if (testsupport::onPostgres)
        dataset::execute(writer, "LOCK TABLE output IN EXCLUSIVE MODE", {}, "lock");
    dataset::execute(writer,
                     "INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") VALUES ('theirs', "
                     "'EAN-13', '2026-12-01 00:00:00')",
                     {}, "insert");
    // Run without the fixture's method, which closes the connection: that would end the writer's
    // transaction and release the lock being tested.
    const Run failed = scanletDb({"import", file});
    // Committed before the checks, so that the other writer's row is in the table and can be shown
    // to be the only one.
    dataset::execute(writer, "COMMIT", {}, "commit");
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains("Nothing was imported"), qPrintable(failed.err));
    if (!testsupport::onPostgres)
        QVERIFY2(failed.err.contains("Another program is writing to the table"), qPrintable(failed.err));
    QCOMPARE(m_fixture.rows(), (Rows{{"theirs", "EAN-13", "2026-12-01 00:00:00"}}));
}

void TestImportCommand::skipLeavesOutRowsAlreadyThereAndRepeats()
{
    m_fixture.addRows({rowA});
    const QString file =
        write("scans.csv", csv::record({"Barcode number", "Barcode type", "Timestamp"}, csv::Quoting::Always) +
                               csv::record(rowB, csv::Quoting::Always) + csv::record(rowA, csv::Quoting::Always) +
                               csv::record(rowB, csv::Quoting::Always) + csv::record(rowC, csv::Quoting::Always));
    // The file holds B, A, B, C, and the table A. The first B is new, A is in the table, the
    // second B repeats the first and C is new: 2 rows are added and 2 left out.
    const Run done = importing({file, "--duplicates", "skip"});
    QCOMPARE(done.status, 0);
    QVERIFY2(done.out.contains("Read 4 rows") && done.out.contains("Added 2 rows") &&
                 done.out.contains("2 rows left out as already in the table or earlier in the file"),
             qPrintable(done.out));
    QCOMPARE(m_fixture.rows(), (Rows{rowA, rowB, rowC}));
    QCOMPARE(importing({file}).status, 0); // keep, the default, adds them all again
    // The 3 rows from before and all 4 of the file, repeats included.
    QCOMPARE(m_fixture.rows().size(), 7);
    // Each import is on record as a download of its own.
    QSqlQuery history = dataset::execute(
        m_fixture.db(), "SELECT program, port, barcodes_read, rows_added, rows_skipped FROM downloads ORDER BY id", {},
        "history");
    // The file's path is recorded in the port column. The counts add up in both lines: 4 read is 2
    // added and 2 skipped, then 4 added and 0 skipped.
    for (const QStringList& expected : {QStringList{"scanlet-db import", file, "4", "2", "2"},
                                        QStringList{"scanlet-db import", file, "4", "4", "0"}}) {
        QVERIFY(history.next());
        QCOMPARE((QStringList{history.value(0).toString(), history.value(1).toString(), history.value(2).toString(),
                              history.value(3).toString(), history.value(4).toString()}),
                 expected);
    }
    QVERIFY(!history.next());
}

// A Paradox field with no value is NULL in the table, and a row holding one is found again by
// --duplicates skip; a CSV field is a text, however short.
void TestImportCommand::paradoxNullsStayNullAndCsvFieldsStayTexts()
{
    // Asks the database itself which fields are NULL, because a null QString and an empty one
    // compare equal and rows() could not show the difference.
    const auto nulls = [&] {
        QStringList found;
        QSqlQuery query = dataset::execute(m_fixture.db(),
                                           "SELECT \"Barcode number\", \"Barcode type\" IS NULL, \"Timestamp\" IS "
                                           "NULL FROM output ORDER BY \"Barcode number\"",
                                           {}, "read");
        while (query.next())
            found << QString("%1 %2 %3")
                         .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        return found;
    };
    // The two databases return the result of IS NULL as different types, so its text differs: a
    // boolean on PostgreSQL, an integer on SQLite.
    const QString yes = testsupport::onPostgres ? "true" : "1";
    const QString no = testsupport::onPostgres ? "false" : "0";
    testsupport::writeParadoxTable(
        path("output.db"), {testsupport::oldToolFields(), {{"n1", "", ""}, {"t1", "EAN-13", "2026-12-01 08:30:00"}}});
    QCOMPARE(importing({path("output.db")}).status, 0);
    QCOMPARE(nulls(), (QStringList{"n1 " + yes + " " + yes, "t1 " + no + " " + no}));
    // In SQL, NULL = NULL is not true, so a plain comparison would not find the n1 row again and
    // would add it a second time.
    const Run again = importing({path("output.db"), "--duplicates", "skip"});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains("Added 0 rows"), qPrintable(again.out));
    QCOMPARE(m_fixture.rows().size(), 2);

    removeAllRows();
    // An empty field gives an empty text whether it is bare or written as a pair of quotes; both
    // spellings are in the file.
    QCOMPARE(importing({write("scans.csv", "Barcode number,Barcode type,Timestamp\ne1,,\n\"e2\",\"\",\n")}).status, 0);
    QCOMPARE(nulls(), (QStringList{"e1 " + no + " " + no, "e2 " + no + " " + no}));
}

void TestImportCommand::aDryRunSaysWhatItWouldAddAndChangesNothing()
{
    m_fixture.addRows({rowA});
    // The file holds A, B, B, C with A already in the table, so 2 rows would be added and 2 left
    // out. The quotes around the last barcode must be gone from the preview.
    const QString file = write("scans.csv", "Barcode number,Barcode type,Timestamp\n" + rowA.join(',').toUtf8() + "\n" +
                                                rowB.join(',').toUtf8() + "\n" + rowB.join(',').toUtf8() + "\n" +
                                                "\"0012345678905\",UPC-A,2026-12-02 23:59:59\n");
    const Run dry = importing({file, "--dry-run", "--duplicates", "skip"});
    QCOMPARE(dry.status, 0);
    QVERIFY2(dry.out.contains("Dry run: it would add 2 rows") && dry.out.contains("2 rows left out") &&
                 dry.out.contains("nothing was changed") && dry.out.contains("  " + rowB.join(',')) &&
                 dry.out.contains("  " + rowC.join(',')),
             qPrintable(dry.out));
    QCOMPARE(m_fixture.rows(), Rows{rowA});
    // The history table is not even created by a dry run, let alone written to.
    QVERIFY(!dataset::tableExists(m_fixture.db(), "downloads"));
    // A dry run checks the whole file too.
    write("scans.csv", "Barcode number,Barcode type\n1,2\n3\n");
    const Run failed = importing({file, "--dry-run"});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains("line 3"), qPrintable(failed.err));
}

// A user who may add rows but not write the history (PostgreSQL's privileges; on SQLite a
// trigger that refuses) still imports them, and hears that the history was not written.
void TestImportCommand::aHistoryThatCannotBeWrittenKeepsTheRows()
{
    QCOMPARE(m_fixture.scanletDb({"init"}).status, 0); // the owner creates the history
    // Fetched after init has run, since that run closes the fixture's connection.
    const QSqlDatabase owner = m_fixture.db();
    if (testsupport::onPostgres) {
        // Roles belong to the whole PostgreSQL server and not to one database, so an earlier run
        // may have left this one behind; the error for a duplicate is swallowed.
        dataset::execute(owner,
                         "DO $$ BEGIN CREATE ROLE scanlet_clerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
                         "END $$",
                         {}, "clerk");
        // Reading and adding are granted on output but nothing on downloads, so the history is
        // what the clerk cannot write. The sequences are granted for column defaults that draw a
        // number from one.
        dataset::execute(owner, "GRANT SELECT, INSERT ON output TO scanlet_clerk", {}, "grant");
        dataset::execute(owner, "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO scanlet_clerk", {}, "grant");
        dataset::AliasDefinition clerk = m_fixture.alias();
        // The program finds its database through the alias, so redefining it with another user
        // makes the next import connect as the clerk.
        clerk.user = "scanlet_clerk";
        dataset::defineAlias(clerk);
    } else {
        // RAISE(ABORT) undoes the statement that fired the trigger and leaves the transaction
        // open, so rows added earlier in it can still be committed.
        dataset::execute(owner,
                         "CREATE TRIGGER closed BEFORE INSERT ON downloads BEGIN SELECT RAISE(ABORT, 'closed'); END",
                         {}, "close the history");
    }
    const QString file = write("scans.csv", "Barcode number\n1\n2\n");
    const Run done = importing({file});
    // The owner's alias is put back before the first check, because a failing check returns at
    // once and the tests after it would connect as the clerk.
    dataset::defineAlias(m_fixture.alias());
    QCOMPARE(done.status, 0);
    QVERIFY2(done.err.contains("the download history was not written (the rows are imported all the same)"),
             qPrintable(done.err));
    QVERIFY2(done.out.contains("Added 2 rows"), qPrintable(done.out));
    QCOMPARE(m_fixture.rows().size(), 2);
    QVERIFY(!dataset::execute(m_fixture.db(), "SELECT 1 FROM downloads", {}, "history").next());
}

// What scanlet-cli download --csv and the two export reports write imports back as it was
// stored: leading zeros, a comma and quotes, Latin-1 text, a GS separator, an empty barcode.
void TestImportCommand::theDownloadAndTheExportsComeBackUnchanged()
{
    if (testsupport::onPostgres)
        QSKIP("the files are the same from either backend");
    QFile memory(path("memory.txt"));
    QVERIFY(memory.open(QIODevice::WriteOnly));
    // The backslashes are doubled, so the file holds the characters \xe9 and \x1d as written. The
    // last line stops after its timestamp, which gives the row with the empty barcode.
    memory.write("2 2026-12-01T08:30:00 0012345678905\n"
                 "4 2026-12-01T08:31:05 CODE 39,WITH \"QUOTES\"\n"
                 "65 2026-12-02T23:59:59 caf\\xe9\n"
                 "15 2026-12-03T00:00:02 (01)0950\\x1d(10)ABC\n"
                 "8 2026-12-03T00:00:01\n");
    memory.close();
    VirtualScanner scanner({"--memory", memory.fileName(), "--no-pacing"});
    QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
    m_fixture.closeConnection();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const testsupport::CliRun download =
        testsupport::cli({"--port", "COM1", "download", "--into", "scanlet", "--csv", path("download.csv")},
                         scanner.devicePath(), configHome);
    QVERIFY2(download.status == 0, qPrintable(download.err));
    // The rows as the download stored them are the measure for the round trip. Their number is
    // checked first, so that three comparisons of empty lists cannot pass for a success.
    const Rows stored = m_fixture.rows();
    QCOMPARE(stored.size(), 5);

    QProcess report;
    report.setWorkingDirectory(m_fixture.folder());
    // Each report writes a CSV file named after its definition, with the ending changed. The
    // working directory set above is where the relative definition names are looked up.
    for (const QString definition : {"barcode export.rpt", "barcode only export.rpt"}) {
        report.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tools/scanlet-report/scanlet-report",
                     {definition, "--to", path(QString(definition).replace(".rpt", ".csv"))});
        QVERIFY(report.waitForFinished(30000));
        QVERIFY2(report.exitCode() == 0, report.readAllStandardError().constData());
    }

    // The barcode only export is read with --columns, so its first line counts as data.
    const QList<std::pair<QString, QStringList>> files{
        {"download.csv", {}}, {"barcode export.csv", {}}, {"barcode only export.csv", {"--columns", "number"}}};
    for (const auto& [file, options] : files) {
        // Without this the rows of the previous file would still be there, and duplicates are kept
        // by default.
        removeAllRows();
        const Run done = importing(QStringList{path(file)} + options);
        QVERIFY2(done.status == 0, qPrintable(done.err));
        Rows expected = stored;
        // A file that holds barcodes alone cannot bring back the rest, so type and timestamp are
        // expected empty.
        if (!options.isEmpty())
            for (QStringList& row : expected)
                row = QStringList{row[0], "", ""};
        QCOMPARE(m_fixture.rows(), expected);
    }
}

void TestImportCommand::aProgressLineOnlyOnATerminalAndForALongFile()
{
    if (testsupport::onPostgres)
        QSKIP("the progress line is the same on either backend");
    QByteArray text = "Barcode number\n";
    // 120000 lines of 14 bytes and the heading make 1680015 bytes, long enough for the progress
    // line to appear.
    for (int i = 0; i < 120000; ++i)
        text += QByteArray::number(4006381333931LL + i) + '\n';
    const QString file = write("long.csv", text);
    const QString small = write("short.csv", "Barcode number\n1\n");
    m_fixture.closeConnection();
    // script(1) gives the program a terminal; what it wrote there comes out on script's output.
    const auto onATerminal = [](const QString& csvFile) {
        QProcess script;
        // -c runs the command, -e passes on its exit status, -f flushes as it goes and -q leaves
        // out script's own messages; the typescript goes to /dev/null. The command is parsed by a
        // shell, hence the quotes around both paths.
        script.start("script",
                     {"-qefc", QString("'%1' import '%2'").arg(testsupport::scanletDbProgram(), csvFile), "/dev/null"});
        script.waitForFinished(60000);
        return QString::fromUtf8(script.readAllStandardOutput());
    };
    const QString shown = onATerminal(file);
    // The carriage return at the start lets each progress line overwrite the one before it on the
    // terminal.
    QVERIFY2(shown.contains("\rImporting " + file + ": ") && shown.contains(" rows, ") &&
                 shown.contains("Added 120000 rows"),
             qPrintable(shown));
    QVERIFY2(!onATerminal(small).contains("\rImporting"), "a progress line for a short file");
    // The same long file again, this time with its output in pipes, so the terminal is the only
    // thing that differs.
    const Run piped = importing({file});
    QCOMPARE(piped.status, 0);
    QVERIFY2(!piped.err.contains("Importing") && !piped.out.contains('\r'), qPrintable(piped.err));
}

void TestImportCommand::wrongOptionsAreUsageErrors()
{
    const QString file = write("scans.csv", "1\n");
    // An unknown column name, a list without the barcode column, a column named twice and an
    // unknown way to treat duplicates. Exit status 2 tells these from the faults in a file, which
    // give 1, and the message must name the option.
    for (const QStringList& options :
         {QStringList{"--columns", "number,weight"}, QStringList{"--columns", "type"},
          QStringList{"--columns", "number,number"}, QStringList{"--duplicates", "drop"}}) {
        const Run refused = importing(QStringList{file} + options);
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(options.first()), qPrintable(refused.err));
    }
    // An option of another command is refused, not ignored: a restore is no dry run.
    m_fixture.addRows({rowA});
    m_fixture.closeConnection();
    QCOMPARE(scanletDb({"restore", file, "--dry-run"}).status, 2);
    QCOMPARE(scanletDb({"backup", file, "--duplicates", "skip"}).status, 2);
    // The row added before the two calls shows that the refused restore did not touch the table.
    QCOMPARE(m_fixture.rows(), Rows{rowA});
}

// Builds a main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImportCommand)
#include "TestImportCommand.moc"
