// Paradox tables read through pxlib, as pxlib itself writes them: code pages, field types,
// table versions, memo files, and the files that are not whole tables.
#include "ParadoxFixture.h"
#include "paradox/ParadoxTable.h"

extern "C" {
#include <paradox.h>
}

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ParadoxField;
using testsupport::ParadoxRecord;
using testsupport::ParadoxTableContents;

// The tests build a table with writeParadoxTable() or write raw bytes at path(), then open that
// path through paradox::Table. Damage is done between those two steps, so what is tested is the
// reader's answer to bytes already on disk. The expected failures come as paradox::Error, and the
// tests match words of the message to tell one cause from another.
class TestParadoxTable : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test runs this before each test function and each data row. Replacing the directory
    // deletes the files of the one before, so a leftover output.mb cannot hide a missing one.
    void init() { m_dir.emplace(); }
    void textInTheHeadersCodePage_data();
    void textInTheHeadersCodePage();
    void fieldsOfEveryTextTypeAsText();
    void anEmptyTableAndItsFields();
    void aMemoFileBesideIsUsed();
    void aMissingMemoFileIsNamed();
    void aTruncatedFileIsRefusedBeforeARecordIsRead();
    void aBlockChainThatLoopsIsRefusedInSeconds();
    void filesThatAreNoTablesAreRefused();

  private:
    QString path(const QString& name = "output.db") const { return m_dir->filePath(name); }
    // Reads every field of every record as text, in file order. The one values list is reused for
    // all records, and each append keeps its own copy, so the next record() call does not change
    // rows already collected.
    QList<QStringList> readAll(paradox::Table& table)
    {
        QList<int> all;
        for (int i = 0; i < table.fields().size(); ++i)
            all << i;
        QList<QStringList> rows;
        QStringList values;
        for (int i = 0; i < table.recordCount(); ++i) {
            table.record(i, all, values);
            rows << values;
        }
        return rows;
    }
    std::optional<QTemporaryDir> m_dir;
};

// The bytes are chosen so that a wrong code page shows: ü is FC in cp1252 but 81 in cp850, and 9C
// is £ in cp850 but œ in cp1252.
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
    QTest::newRow("cp850, 7.x") << 850 << 70 << QByteArray("M\x81ller \x9C \x92gir") << "Müller £ Ægir"
                                << "cp850";
    QTest::newRow("cp850, 5.0") << 850 << 50 << QByteArray("\x8E\x99\x9A\x84\x94\x81") << "ÄÖÜäöü"
                                << "cp850";
    // A header without a code page still reports 0 from codePage(), while the text is read as
    // cp1252. There E9 is é; cp850 would make it Ú.
    QTest::newRow("no code page: cp1252") << 0 << 70 << QByteArray("caf\xE9") << "café"
                                          << "cp1252";
}

// The field is as wide as the bytes, but at least 5 so that "plain" fits. "Müller € Ægir" takes 13
// bytes in cp1252 and 17 in UTF-8, so a reader that limited the converted text to the field's
// width would lose its end.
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
    // The version is written as ten times its number: 70 gives "7.0" and 50 gives "5.0".
    QCOMPARE(table.version(), QString("%1.0").arg(version / 10));
    QCOMPARE(readAll(table), (QList<QStringList>{{text}, {"plain"}}));
}

// The second record separates empty from zero: an empty number, date or timestamp must come back
// as empty text, not as 0 or a first day. A date reads back with midnight added, so 1999-12-31
// becomes "1999-12-31 00:00:00", while a time stays without a date.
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
    testsupport::writeParadoxTable(
        path(), {fields,
                 {{"4006381333931", "2026-12-01 08:30:05", "1999-12-31", "23:59:58", "-7", "123456", "2.5", "true"},
                  {"", "", "", "00:00:00", "", "", "", "false"}}});
    paradox::Table table(path());
    QCOMPARE(table.fields().size(), fields.size());
    QCOMPARE(table.fields()[1].typeName(), QString("timestamp"));
    QCOMPARE(readAll(table), (QList<QStringList>{{"4006381333931", "2026-12-01 08:30:05", "1999-12-31 00:00:00",
                                                  "23:59:58", "-7", "123456", "2.5", "true"},
                                                 {"", "", "", "00:00:00", "", "", "", "false"}}));
}

// With no records at all, the header alone must still give the code page and the field names in
// their order.
void TestParadoxTable::anEmptyTableAndItsFields()
{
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
    // The literal is split before the e because e is a hex digit: written together, \xDFe would be
    // read as one escape. Each repeat is 6 bytes, so the text is 360 bytes against a field of 11.
    const QByteArray longText = QByteArray("Gr\xFC\xDF"
                                           "e ")
                                    .repeated(60); // too long for the record
    testsupport::writeParadoxTable(path(), {{{"Barcode number", pxfAlpha, 10}, {"Notes", pxfMemoBLOb, 11}},
                                            {{"1", longText}, {"2", ""}, {"3", "short"}}});
    QFile::rename(path("output.mb"), path("OUTPUT.MB")); // as copied from Windows
    paradox::Table table(path());
    // The name comes back as it stands on disk, so on a file system that tells case apart the
    // search for the memo file must ignore case.
    QCOMPARE(table.memoFile(), path("OUTPUT.MB"));
    const QString expected = QString("Grüße ").repeated(60);
    QCOMPARE(readAll(table), (QList<QStringList>{{"1", expected}, {"2", ""}, {"3", "short"}}));
}

// Opening the table must succeed without its memo file; only a record whose text lies in that file
// fails.
void TestParadoxTable::aMissingMemoFileIsNamed()
{
    testsupport::writeParadoxTable(path(), {{{"Barcode number", pxfMemoBLOb, 11}}, {{"x"}, {QByteArray(300, 'y')}}});
    QFile::remove(path("output.mb"));
    paradox::Table table(path());
    QStringList values;
    table.record(0, {0}, values); // fits in the record: no memo file needed
    QCOMPARE(values, QStringList{"x"});
    try {
        // 300 bytes cannot fit in a field of 11. The index counts from 0 and the message from 1,
        // so record(1) is reported as "record 2".
        table.record(1, {0}, values);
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
    // The uncut file is read first, so that the refusals below can only come from the cutting.
    paradox::Table whole(path());
    QCOMPARE(readAll(whole).size(), 200);

    QFile file(path());
    // All three sizes are worked out before the first resize, so the second is half of the full
    // length, not half of the shortened file.
    for (qint64 size : {file.size() - 1, file.size() / 2, qint64(1000)}) { // the last one within the header
        QVERIFY(file.resize(size));
        try {
            // No record is asked for: the constructor itself must notice the cut, even when a
            // single byte is missing.
            paradox::Table cut(path());
            QFAIL("opened a table cut short");
        } catch (const paradox::Error& error) {
            QVERIFY2(error.message().contains("is cut short"), qPrintable(error.message()));
        }
    }
}

// A damaged table whose first block names itself as the next: pxlib alone would never return.
void TestParadoxTable::aBlockChainThatLoopsIsRefusedInSeconds()
{
    testsupport::writeParadoxTable(path(), {testsupport::oldToolFields(), {{"4006381333931", "EAN-13", "t"}}});
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray head = file.read(4);
    // Bytes 2 and 3 hold the header's size, low byte first: 00 08 gives 0 | 8 << 8 = 2048. The
    // quint8 casts keep a byte of 80 or more from turning negative and spoiling the sum.
    const qint64 headerSize = quint8(head[2]) | quint8(head[3]) << 8;
    QVERIFY(file.seek(headerSize)); // the first block's head: its next block, then its previous
    // Block number 1, low byte first. The length is given because the second byte is zero, and a
    // plain literal would end there.
    file.write(QByteArray("\x01\x00", 2));
    // Closing flushes the two bytes, so the table opened below sees them.
    file.close();
    QElapsedTimer clock;
    clock.start();
    try {
        paradox::Table table(path());
        QFAIL("opened a table whose blocks go round in a circle");
    } catch (const paradox::Error& error) {
        QVERIFY2(error.message().contains("is damaged"), qPrintable(error.message()));
    }
    QVERIFY(clock.elapsed() < 10000);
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
        // The same path is used for every size, and Truncate drops what the round before left.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Braces are needed here: as a statement, Table(path()) would be taken for the declaration
        // of a function named path.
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

QTEST_GUILESS_MAIN(TestParadoxTable)
#include "TestParadoxTable.moc"
