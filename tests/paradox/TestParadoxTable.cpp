// Paradox tables read through pxlib, as pxlib itself writes them: code pages, field types,
// table versions, memo files, and the files that are not whole tables.
#include "ParadoxFixture.h"
#include "paradox/ParadoxTable.h"

extern "C" {
#include <paradox.h>
}

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using testsupport::ParadoxField;
using testsupport::ParadoxRecord;
using testsupport::ParadoxTableContents;

// A cut file, a damaged chain of blocks and a file of another kind must be refused by the
// constructor of paradox::Table. A missing memo file, or a file that shrinks after it was opened,
// shows only later, in next(). Each test therefore writes its table first, does the damage, and
// opens it at the point where the error is due.
class TestParadoxTable : public QObject
{
    Q_OBJECT
  private slots:
    // QTest calls this before each test function and before each row of its data. emplace()
    // deletes the previous folder with its files, so no test finds the output.db of another.
    void init() { m_dir.emplace(); }
    void textInTheHeadersCodePage_data();
    void textInTheHeadersCodePage();
    void fieldsOfEveryTextTypeAsText();
    void anEmptyTableAndItsFields();
    void aMemoFileBesideIsUsed();
    void aMissingMemoFileIsNamed();
    void aTruncatedFileIsRefusedBeforeARecordIsRead();
    void aStaleRecordCountInTheHeaderGivesWhatTheBlocksHold_data();
    void aStaleRecordCountInTheHeaderGivesWhatTheBlocksHold();
    void aDamagedChainOfBlocksIsRefusedAlikeEachTime_data();
    void aDamagedChainOfBlocksIsRefusedAlikeEachTime();
    void aFileThatShrinksWhileItIsReadIsNamed();
    void filesThatAreNoTablesAreRefused();

  private:
    QString path(const QString& name = "output.db") const { return m_dir->filePath(name); }
    // Asks for every field by its index and calls next() until it returns false. That moves the
    // table's reading position to its end, so the tests open a new Table for each full read.
    QList<QStringList> readAll(paradox::Table& table)
    {
        QList<int> all;
        for (int i = 0; i < table.fields().size(); ++i)
            all << i;
        QList<QStringList> rows;
        QStringList values;
        while (table.next(all, values))
            rows << values;
        return rows;
    }
    // A table of the old tool's fields, its records spread over several blocks.
    void writeRecords(int count)
    {
        ParadoxTableContents table{testsupport::oldToolFields(), {}};
        // The barcodes count up by one, so a value tells its record's place: the last of 300 is
        // 4006381333931 + 299 = 4006381334230.
        for (int i = 0; i < count; ++i)
            table.records << ParadoxRecord{QByteArray::number(4006381333931LL + i), "EAN-13", "2026-12-01 08:30:00"};
        testsupport::writeParadoxTable(path(), table);
    }
    // Overwrites bytes of the table at an offset from the start of its header (-1) or of a block.
    void patch(int block, qint64 offset, const QByteArray& bytes)
    {
        // ReadWrite keeps the bytes already in the file; WriteOnly would empty it before the
        // patch.
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(6);
        // Bytes 2 and 3 hold the header's size, low byte first, and byte 5 the size of a block in
        // KiB. Without the casts to quint8, a byte of 0x80 or more could count as negative and
        // spoil the sum.
        const qint64 headerSize = quint8(head[2]) | quint8(head[3]) << 8;
        const qint64 blockSize = qint64(quint8(head[5])) * 1024;
        // Blocks count from 1, and the first follows the header directly: offset 0 of block 10
        // lies at headerSize + 9 * blockSize.
        QVERIFY(file.seek(block < 0 ? offset : headerSize + (block - 1) * blockSize + offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    std::optional<QTemporaryDir> m_dir;
};

void TestParadoxTable::textInTheHeadersCodePage_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    // The same words in each code page's own bytes.
    QTest::newRow("cp1252, 7.x") << 1252 << 70 << QByteArray("M\xFCller \x80 \xC6gir") << "Müller € Ægir"
                                 << "cp1252";
    // The byte 0x9C is a pound sign in cp850 but "œ" in cp1252, so a reader that ignored the
    // header's code page would fail here.
    QTest::newRow("cp850, 7.x") << 850 << 70 << QByteArray("M\x81ller \x9C \x92gir") << "Müller £ Ægir"
                                << "cp850";
    QTest::newRow("cp850, 5.0") << 850 << 50 << QByteArray("\x8E\x99\x9A\x84\x94\x81") << "ÄÖÜäöü"
                                << "cp850";
    // With 0 in the header the text is read as cp1252, while codePage() still returns the 0 that
    // the file holds.
    QTest::newRow("no code page: cp1252") << 0 << 70 << QByteArray("caf\xE9") << "café"
                                          << "cp1252";
}

void TestParadoxTable::textInTheHeadersCodePage()
{
    QFETCH(int, codePage);
    QFETCH(int, version);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    // The value fills its field: a UTF-8 text is longer than its bytes here.
    testsupport::writeParadoxTable(
        path(),
        {{{"Name", pxfAlpha, int(std::max<qsizetype>(bytes.size(), 5))}}, {{bytes}, {"plain"}}, codePage, version});
    paradox::Table table(path());
    QCOMPARE(table.codePage(), codePage);
    QCOMPARE(table.encodingName(), encoding);
    QCOMPARE(table.version(), QString("%1.0").arg(version / 10));
    QCOMPARE(readAll(table), (QList<QStringList>{{text}, {"plain"}}));
}

void TestParadoxTable::fieldsOfEveryTextTypeAsText()
{
    const QList<ParadoxField> fields{{"Barcode number", pxfAlpha, 20},
                                     {"Taken", pxfTimestamp, 8},
                                     {"Day", pxfDate, 4},
                                     {"At", pxfTime, 4},
                                     {"Count", pxfShort, 2},
                                     {"Serial", pxfLong, 4},
                                     {"Weight", pxfNumber, 8},
                                     {"Checked", pxfLogical, 1}};
    // Empty values in the second record must come back as empty text, not as 0 or as some first
    // day of the calendar. Its time and logical fields hold real values, midnight and false, which
    // must not be taken for empty ones.
    testsupport::writeParadoxTable(
        path(), {fields,
                 {{"4006381333931", "2026-12-01 08:30:05", "1999-12-31", "23:59:58", "-7", "123456", "2.5", "true"},
                  {"", "", "", "00:00:00", "", "", "", "false"}}});
    paradox::Table table(path());
    QCOMPARE(table.fields().size(), fields.size());
    QCOMPARE(table.fields()[1].typeName(), QString("timestamp"));
    // A date comes back with midnight added, "1999-12-31" as "1999-12-31 00:00:00", while a time
    // stays without a date.
    QCOMPARE(readAll(table), (QList<QStringList>{{"4006381333931", "2026-12-01 08:30:05", "1999-12-31 00:00:00",
                                                  "23:59:58", "-7", "123456", "2.5", "true"},
                                                 {"", "", "", "00:00:00", "", "", "", "false"}}));
}

void TestParadoxTable::anEmptyTableAndItsFields()
{
    // With no records at all, the fields and the code page can come only from the header.
    testsupport::writeParadoxTable(path(), {testsupport::oldToolFields(), {}, 850});
    paradox::Table table(path());
    QCOMPARE(table.recordCount(), 0);
    QCOMPARE(table.codePage(), 850);
    QStringList names;
    for (const paradox::Field& field : table.fields())
        names << field.name;
    QCOMPARE(names, (QStringList{"Barcode number", "Barcode type", "Timestamp"}));
}

void TestParadoxTable::aMemoFileBesideIsUsed()
{
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the escape \xDF. Six bytes repeated 60 times make 360, against a field of 11.
    const QByteArray longText = QByteArray("Gr\xFC\xDF"
                                           "e ")
                                    .repeated(60); // too long for the record
    testsupport::writeParadoxTable(path(), {{{"Barcode number", pxfAlpha, 10}, {"Notes", pxfMemoBLOb, 11}},
                                            {{"1", longText}, {"2", ""}, {"3", "short"}}});
    // Where file names are case-sensitive, output.mb no longer exists after this. The table must
    // find the file in spite of its case and report the name it has on disk.
    QFile::rename(path("output.mb"), path("OUTPUT.MB")); // as copied from Windows
    paradox::Table table(path());
    QCOMPARE(table.memoFile(), path("OUTPUT.MB"));
    const QString expected = QString("Grüße ").repeated(60);
    QCOMPARE(readAll(table), (QList<QStringList>{{"1", expected}, {"2", ""}, {"3", "short"}}));
}

void TestParadoxTable::aMissingMemoFileIsNamed()
{
    testsupport::writeParadoxTable(path(), {{{"Barcode number", pxfMemoBLOb, 11}}, {{"x"}, {QByteArray(300, 'y')}}});
    QFile::remove(path("output.mb"));
    paradox::Table table(path());
    QStringList values;
    QVERIFY(table.next({0}, values)); // fits in the record: no memo file needed
    QCOMPARE(values, QStringList{"x"});
    // Opening the table and reading record 1 succeeded without the memo file; only the 300 bytes
    // of record 2 need it. If no exception comes, QFAIL ends the test.
    try {
        table.next({0}, values);
        QFAIL("read a memo without its file");
    } catch (const paradox::Error& error) {
        QVERIFY2(error.message().contains("record 2") && error.message().contains("output.mb, which is missing"),
                 qPrintable(error.message()));
    }
}

void TestParadoxTable::aTruncatedFileIsRefusedBeforeARecordIsRead()
{
    ParadoxTableContents table{testsupport::oldToolFields(), {}};
    for (int i = 0; i < 200; ++i)
        table.records << ParadoxRecord{QByteArray::number(4006381333931LL + i), "EAN-13", "2026-12-01 08:30:00"};
    testsupport::writeParadoxTable(path(), table);
    // Reading the whole table first shows that a later refusal comes from the cut and not from how
    // the table was written.
    paradox::Table whole(path());
    QCOMPARE(readAll(whole).size(), 200);

    QFile file(path());
    // The three sizes are worked out once, from the full file, before the first cut. They go
    // downwards, so each resize() shortens the file further and never pads it. One missing byte is
    // already enough for a refusal.
    for (qint64 size : {file.size() - 1, file.size() / 2, qint64(1000)}) { // the last one within the header
        QVERIFY(file.resize(size));
        try {
            paradox::Table cut(path());
            QFAIL("opened a table cut short");
        } catch (const paradox::Error& error) {
            QVERIFY2(error.message().contains("is cut short"), qPrintable(error.message()));
        }
    }
}

// The count at the start of the header, as a program that stopped while writing leaves it.
void TestParadoxTable::aStaleRecordCountInTheHeaderGivesWhatTheBlocksHold_data()
{
    // The column is signed for the sake of the -1 row, and QFETCH must name the same type.
    QTest::addColumn<qint32>("counted");
    QTest::newRow("fewer") << 100;
    QTest::newRow("none") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("more") << 500;
}

void TestParadoxTable::aStaleRecordCountInTheHeaderGivesWhatTheBlocksHold()
{
    QFETCH(qint32, counted);
    writeRecords(300);
    // The count is four bytes at offset 6 of the header, low byte first: 500 is written as F4 01
    // 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian(counted, bytes.data());
    patch(-1, 6, bytes);
    paradox::Table table(path());
    // The two counts are kept apart: headerRecordCount() returns the stale number unchanged, even
    // -1, and recordCount() what the blocks hold.
    QCOMPARE(table.headerRecordCount(), qint64(counted));
    QCOMPARE(table.recordCount(), 300);
    const QList<QStringList> rows = readAll(table);
    QCOMPARE(rows.size(), 300);
    // The last barcode shows that reading went on to the final record instead of stopping at a
    // header count of 100 or 0.
    QCOMPARE(rows.last().first(), QString::number(4006381333931LL + 299));
}

// 300 records take 12 blocks of 25: a chain that leads back into itself, early or late, or out
// of the file. pxlib alone would never return from the first two; the verdict is the same each
// time, and comes at once.
void TestParadoxTable::aDamagedChainOfBlocksIsRefusedAlikeEachTime_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("said");
    QTest::newRow("the first to itself") << 1 << 1 << "leads back to block 1";
    QTest::newRow("the tenth to the third") << 10 << 3 << "leads back to block 3";
    QTest::newRow("out of the file") << 5 << 999 << "leads to block 999, and the file holds 12 blocks";
}

void TestParadoxTable::aDamagedChainOfBlocksIsRefusedAlikeEachTime()
{
    QFETCH(int, block);
    QFETCH(int, next);
    QFETCH(QString, said);
    writeRecords(300);
    // Block numbers are 16 bits wide, low byte first, so 999 becomes E7 03.
    QByteArray bytes(2, '\0');
    qToLittleEndian(quint16(next), bytes.data());
    patch(block, 0, bytes); // a block's head: its next block, then its previous
    QStringList verdicts;
    // Each run opens the file anew, so the verdict cannot depend on what an earlier run left
    // behind in a Table.
    for (int run = 0; run < 3; ++run) {
        try {
            paradox::Table table(path());
            QFAIL("opened a table whose chain of blocks is damaged");
        } catch (const paradox::Error& error) {
            verdicts << error.message();
        }
    }
    // first() needs a list that is not empty. It has three entries here, since a run without an
    // exception ends the test at QFAIL.
    QVERIFY2(verdicts.first().contains("is damaged: its chain of blocks " + said), qPrintable(verdicts.first()));
    QCOMPARE(verdicts.count(verdicts.first()), 3);
}

void TestParadoxTable::aFileThatShrinksWhileItIsReadIsNamed()
{
    writeRecords(300);
    paradox::Table table(path());
    QStringList values;
    QVERIFY(table.next({0}, values));
    QFile file(path());
    // The table was opened while the file was whole, so the constructor's check of the length has
    // passed and only next() can notice the change.
    QVERIFY(file.resize(file.size() / 2));
    try {
        // How many records still come before the error is left open; the loop must only not reach
        // a normal end.
        while (table.next({0}, values)) {
        }
        QFAIL("read a table to its end while it shrank");
    } catch (const paradox::Error& error) {
        QVERIFY2(error.message().contains("changed while it was read"), qPrintable(error.message()));
    }
}

// Random bytes of several lengths, named .db, and a CSV file given the table's name.
void TestParadoxTable::filesThatAreNoTablesAreRefused()
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20261218);
    for (int size : {0, 10, 2048, 6144, 65536}) {
        QByteArray bytes(size, '\0');
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out what is buffered, before the table opens the same file by its path.
        file.close();
        // The braces matter: as a statement, paradox::Table(path()) would declare a function named
        // path and open nothing.
        QVERIFY_THROWS_EXCEPTION(paradox::Error, paradox::Table{path()});
    }
    QFile csv(path());
    QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write("\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n");
    csv.close();
    try {
        paradox::Table table(path());
        QFAIL("took a CSV file for a table");
    } catch (const paradox::Error& error) {
        QVERIFY2(error.message().contains("is not a Paradox table"), qPrintable(error.message()));
    }
    QVERIFY_THROWS_EXCEPTION(paradox::Error, paradox::Table{path("missing.db")});
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestParadoxTable)
#include "TestParadoxTable.moc"
