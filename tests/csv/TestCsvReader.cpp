// The CSV reader: the dialects a file may come in, and the faults it names by line.
#include "csv/CsvReader.h"

#include <QBuffer>
#include <QTest>

using Records = QList<QStringList>;

// Runs csv::Reader over a byte string or a QBuffer and compares what comes out: records,
// separator, encoding, offset, line numbers and fault messages. Qt Test fills reads() and faults()
// from the slot of the same name ending in _data, so a new dialect or fault needs only a new row
// there.
class TestCsvReader : public QObject
{
    Q_OBJECT
  private slots:
    void reads_data();
    void reads();
    void faults_data();
    void faults();
    void linesCountFromWhereARecordBegins();
    void recordsAcrossThePiecesADeviceIsReadIn();
    void aRecordLongerThanTheLongestIsRefusedAtItsLine();
};

void TestCsvReader::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Records>("records");
    QTest::addColumn<char>("separator");
    QTest::addColumn<csv::Encoding>("encoding");
    using enum csv::Encoding;
    QTest::newRow("every field quoted, CRLF")
        << QByteArray("\"Barcode number\",\"Barcode type\"\r\n\"0012\",\"EAN-13\"\r\n")
        << Records{{"Barcode number", "Barcode type"}, {"0012", "EAN-13"}} << ',' << Utf8;
    // Semicolon and comma both cut these lines into two fields each, so an even count cannot
    // decide; the semicolon must win and 1,5 stay one field.
    QTest::newRow("semicolons beside decimal commas")
        << QByteArray("a;1,5\nb;2,25\n") << Records{{"a", "1,5"}, {"b", "2,25"}} << ';' << Utf8;
    QTest::newRow("tabs") << QByteArray("a\tb,c\n") << Records{{"a", "b,c"}} << '\t' << Utf8;
    // The mark is dropped from the first field but remembered in the encoding, and its three bytes
    // still count in offset().
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBFM\xC3\xBCller,x\n") << Records{{"Müller", "x"}} << ',' << Utf8WithBom;
    // 0xFC followed by a plain letter is not valid UTF-8, which is what turns the reading to
    // Windows-1252, where 0x80 is the euro sign.
    QTest::newRow("Windows-1252") << QByteArray("M\xFCller;\x80\n") << Records{{"Müller", "€"}} << ';' << Windows1252;
    QTest::newRow("quoted separators, quotes and line breaks")
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n") << Records{{"a,b", "say \"hi\"", "two\r\nlines"}}
        << ',' << Utf8;
    // Cut by hand: a LF, LF, CR, b CR, CRLF, c. The CR before CRLF ends the line of b by itself,
    // so one blank record follows b, not two. A blank line is a record of one empty field.
    QTest::newRow("LF, CR, blank lines, no last line end")
        << QByteArray("a\n\n\rb\r\r\nc") << Records{{"a"}, {""}, {""}, {"b"}, {""}, {"c"}} << ',' << Utf8;
    // A separator as the last byte still opens a field: ",b," gives three fields, not two.
    QTest::newRow("empty fields, one at the very end")
        << QByteArray("a,,\n,b,") << Records{{"a", "", ""}, {"", "b", ""}} << ',' << Utf8;
    QTest::newRow("a stray quote stays as it stands")
        << QByteArray("12\"3,x\n") << Records{{"12\"3", "x"}} << ',' << Utf8;
    // No bytes give no record at all, unlike a blank line; the separator then falls to the comma.
    QTest::newRow("an empty file") << QByteArray() << Records{} << ',' << Utf8;
}

void TestCsvReader::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(Records, records);
    QFETCH(char, separator);
    QFETCH(csv::Encoding, encoding);
    csv::Reader reader(text);
    // Asked before the first next(): the separator is settled once the reader is built.
    QCOMPARE(reader.separator(), separator);
    Records read;
    QStringList fields;
    while (reader.next(fields))
        read << fields;
    QCOMPARE(read, records);
    QCOMPARE(reader.encoding(), encoding);
    QCOMPARE(reader.offset(), text.size());
}

void TestCsvReader::faults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("says");
    QTest::newRow("a quoted field that never ends") << QByteArray("a,b\nc,d\n\"e,f\ng\n") << qint64(3) << "never ends";
    QTest::newRow("text after a closing quote")
        << QByteArray("a\n\"b\"c,d\n") << qint64(2) << "after the closing quote";
    // The length is passed because a plain C string would end at the NUL.
    QTest::newRow("a NUL byte") << QByteArray("a\nb\0c\n", 6) << qint64(2) << "NUL";
    // The literal is split because a hex escape takes in all hex digits after it: \xFE and a in
    // one literal would read as \xFEa.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                          "a\0",
                                          4)
                            << qint64(1) << "UTF-16";
    // The mark commits the text to UTF-8, so 0xFC is a fault here and no sign of Windows-1252.
    QTest::newRow("a byte order mark before other bytes") << QByteArray("\xEF\xBB\xBF"
                                                                        "a\nb\xFC\n")
                                                          << qint64(2) << "not UTF-8";
    QTest::newRow("a byte in neither encoding") << QByteArray("a\n\xFC\nb\n\x81\n") << qint64(4) << "0x81";
    QTest::newRow("UTF-8, then bytes that are not")
        << QByteArray("a\nM\xC3\xBCller\nb\nM\xFCller\n") << qint64(4) << "after UTF-8 text on line 2";
}

void TestCsvReader::faults()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, line);
    QFETCH(QString, says);
    try {
        csv::Reader reader(text);
        QStringList fields;
        while (reader.next(fields)) {
        }
        QFAIL("read without a fault");
    } catch (const csv::ReadError& error) {
        QCOMPARE(error.line(), line);
        QVERIFY2(error.message().contains(says), qPrintable(error.message()));
    }
}

void TestCsvReader::linesCountFromWhereARecordBegins()
{
    const QByteArray text("h\r\n\"two\r\nlines\"\r\nlast\r\n\r\n");
    csv::Reader reader(text);
    QStringList fields;
    QList<qint64> lines;
    while (reader.next(fields))
        lines << reader.line();
    QCOMPARE(lines, (QList<qint64>{1, 2, 4, 5}));
}

// A device is read a mebibyte at a time: a record, a quoted line break, a doubled quote or a CRLF
// cut in two by the end of a piece reads as it would whole.
void TestCsvReader::recordsAcrossThePiecesADeviceIsReadIn()
{
    const QByteArray tail("\"two\r\nlines\",\"say \"\"hi\"\"\"\r\nM\xFCller,\x80\r\nlast,x");
    // The tail starts at (1 << 20) - shift + 4, so the first piece ends shift - 4 bytes into it:
    // shift 9 cuts the quoted CRLF in two, shift 23 the doubled quote. Shifts 0 to 3 cut the line
    // before the tail.
    for (int shift = 0; shift < tail.size(); ++shift) {
        QByteArray text;
        const QByteArray filler("4006381333931,EAN-13\r\n");
        while (text.size() + filler.size() <= (1 << 20) - shift)
            text += filler;
        const qsizetype fillers = text.size() / filler.size();
        text += QByteArray((1 << 20) - shift - text.size(), 'z') + ",z\r\n" + tail;
        QBuffer device(&text);
        QVERIFY(device.open(QIODevice::ReadOnly));
        csv::Reader reader(device);
        Records read;
        QStringList fields;
        while (reader.next(fields))
            read << fields;
        // The fillers, the line of z and the three records of the tail.
        QCOMPARE(read.size(), fillers + 4);
        QCOMPARE(read.mid(fillers + 1), (Records{{"two\r\nlines", "say \"hi\""}, {"Müller", "€"}, {"last", "x"}}));
        QCOMPARE(reader.encoding(), csv::Encoding::Windows1252);
        QCOMPARE(reader.offset(), text.size());
    }
}

// What reaches the reader from a pipe may have no end: one record holds at most so much.
void TestCsvReader::aRecordLongerThanTheLongestIsRefusedAtItsLine()
{
    // The quote never closes, so without a limit the reader would gather all 5000 bytes. The limit
    // is per record: "a,b" is read first although the whole text is longer than 1000 bytes.
    QByteArray text = "a,b\n\"" + QByteArray(5000, 'x');
    QBuffer device(&text);
    QVERIFY(device.open(QIODevice::ReadOnly));
    csv::Reader reader(device, 1000);
    QStringList fields;
    QVERIFY(reader.next(fields));
    try {
        reader.next(fields);
        QFAIL("read a record longer than the longest");
    } catch (const csv::ReadError& error) {
        QCOMPARE(error.line(), qint64(2));
        QVERIFY2(error.message().contains("a record of more than 1000 bytes"), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "TestCsvReader.moc"
