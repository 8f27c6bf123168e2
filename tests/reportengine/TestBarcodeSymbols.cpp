/*
 * Draws barcodes and reads them back with outside tools, to show that a printed label scans as the
 * text of its row. The encoding test asks BarcodeSymbol directly; the others put rows into the
 * table, run a report through produce() and examine the PDF with decodedSymbols() and pdfPages().
 * The table must be filled before produce(), which reads it during the call. A barcode its
 * symbology cannot carry is expected as Code 128 with a note, and a text that no symbol can carry
 * as a label without one.
 */
#include "DatasetFixture.h"
#include "OutputReaders.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/BarcodeSymbol.h"
#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/ReportRequest.h"
#include "reportengine/TableReader.h"

#include <QBuffer>
#include <QTest>

using namespace reportengine;

namespace
{

// Barcodes of the common symbologies, as the scanner library names them, with the name zbar
// gives each (empty: zbar cannot read that symbology).
struct Scanned {
    const char* text;
    const char* symbology;
    const char* zbar;
};

// Used twice: each entry must encode as scanned, and those with a zbar name must also be found on
// the printed sheet. The symbology doubles as the name of the test row. Bookland EAN is an EAN-13
// symbol to zbar, and the last four entries are printed but not expected back.
constexpr Scanned Common[] = {
    {"4006381333931", "EAN-13", "EAN-13"},
    {"96385074", "EAN-8", "EAN-8"},
    {"036000291452", "UPC-A", "UPC-A"},
    {"01234565", "UPC-E", "UPC-E"},
    {"CODE39-A1 $/+%", "Code 39", "CODE-39"},
    {"Scanlet-128 ok", "Code 128", "CODE-128"},
    {"12345670", "Interleaved 2 of 5", "I2/5"},
    {"A40156B", "Codabar", "Codabar"},
    {"CODE93 x", "Code 93", "CODE-93"},
    {"0100012345678905", "GS1 DataBar", "DataBar"},
    {"9780306406157", "Bookland EAN", "EAN-13"},
    {"1234567", "MSI", ""},
    {"123-45", "Code 11", ""},
    {"123456", "Discrete 2 of 5", ""},
    {"11234562", "UPC-E1", ""},
};

// Takes a report through preparation, reading and export, and returns the finished file from
// memory. The definition is either a bare report name or the full path that writeDefinition()
// returns.
QByteArray produce(const QString& definition, ExportFormat format = ExportFormat::Pdf)
{
    const PreparedReport report = prepareReport({definition, {}, Destination::File, {}, {}});
    TableReader rows(report.context.definition, report.selection);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(format, rows, report.context, buffer);
    return buffer.data();
}

// The file is closed when this function returns, so the definition is complete on disk before a
// report opens it. The folder must outlive that use, because its destructor deletes the file.
QString writeDefinition(const QTemporaryDir& folder, const QString& name, const QByteArray& json)
{
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(json);
    return file.fileName();
}

} // namespace

class TestBarcodeSymbols : public QObject
{
    Q_OBJECT
  private slots:
    // Runs once before the tests, ahead of the first produce() call with a bare report name.
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void encodesAsScannedOrAsCode128_data();
    void encodesAsScannedOrAsCode128();
    void labelSheetScansAsItsRows();
    void labelsOfDataTheirSymbologyCannotCarry();
    void hostileBarcodesKeepTheirLabels();
    void sheetsFollowTheDefinition();
    void symbolColumnInAListReport();
};

void TestBarcodeSymbols::encodesAsScannedOrAsCode128_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<int>("drawn");
    // The enum values travel through the data table as int and are compared as int.
    const int asScanned = int(BarcodeSymbol::Drawn::AsScanned);
    const int asCode128 = int(BarcodeSymbol::Drawn::AsCode128);
    for (const Scanned& barcode : Common)
        QTest::newRow(barcode.symbology) << barcode.text << barcode.symbology << asScanned;
    // What libzint would mend quietly is not the row's barcode any more.
    QTest::newRow("EAN-13, wrong check digit") << "4006381333932"
                                               << "EAN-13" << asCode128;
    // With 12 digits the encoder would add the check digit itself, here 1, and the label would
    // scan as 4006381333931, which is not the row's text.
    QTest::newRow("EAN-13, no check digit") << "400638133393"
                                            << "EAN-13" << asCode128;
    QTest::newRow("EAN-13, five digits (an add-on)") << "12345"
                                                     << "EAN-13" << asCode128;
    QTest::newRow("Code 39, lower case") << "code39"
                                         << "Code 39" << asCode128;
    // This symbology codes digits in pairs, so seven digits would need a zero added in front.
    QTest::newRow("Interleaved 2 of 5, odd length") << "1234567"
                                                    << "Interleaved 2 of 5" << asCode128;
    // A Codabar symbol begins and ends with a letter from A to D; 40156 has neither, unlike
    // A40156B in the list above.
    QTest::newRow("Codabar, no start and stop") << "40156"
                                                << "Codabar" << asCode128;
    QTest::newRow("Codabar, lower case") << "a40156b"
                                         << "Codabar" << asCode128;
    QTest::newRow("GS1 DataBar, thirteen digits") << "0001234567890"
                                                  << "GS1 DataBar" << asCode128;
    // These are the digits of 036000291452 in another script. Unicode counts them as digits, so a
    // test for digits must accept only 0 to 9.
    QTest::newRow("UPC-A, Arabic-Indic digits") << QString::fromUtf8("٠٣٦٠٠٠٢٩١٤٥٢") << "UPC-A" << asCode128;
    QTest::newRow("unknown symbology") << "ABC"
                                       << "Other" << asCode128;
    // The symbology is already Code 128, yet this is not as scanned: € lies outside Latin-1, so
    // the symbol holds the five UTF-8 bytes of the text and needs a note.
    QTest::newRow("Code 128 beyond Latin-1: its UTF-8 bytes") << QString::fromUtf8("5 €") << "Code 128" << asCode128;
    QTest::newRow("empty") << ""
                           << "Code 128" << int(BarcodeSymbol::Drawn::Not);
    QTest::newRow("94 characters") << QString(94, 'x') << "Code 128" << int(BarcodeSymbol::Drawn::Not);
}

void TestBarcodeSymbols::encodesAsScannedOrAsCode128()
{
    QFETCH(QString, text);
    QFETCH(QString, symbology);
    QFETCH(int, drawn);
    const BarcodeSymbol symbol = BarcodeSymbol::encode(text, symbology);
    QCOMPARE(int(symbol.drawn()), drawn);
    // The note is empty exactly when the symbol is as scanned; both the fallback and a symbol not
    // drawn must explain themselves.
    QCOMPARE(symbol.note().isEmpty(), drawn == int(BarcodeSymbol::Drawn::AsScanned));
}

// The proof that a label scans again: every symbol zbar finds on the printed sheet is a row's
// barcode in the row's symbology, and every row whose symbology zbar reads is found.
void TestBarcodeSymbols::labelSheetScansAsItsRows()
{
    testsupport::DatasetFixture table;
    table.reset();
    QList<QStringList> rows;
    QStringList expected;
    for (const Scanned& barcode : Common) {
        rows.append({barcode.text, barcode.symbology, "2026-12-18 09:00:00"});
        // An empty zbar name starts with the terminating zero, so that row is printed without an
        // expected symbol: 15 rows, 11 symbols. Passing both values to one arg() call keeps the %
        // in the Code 39 text from being taken for a placeholder.
        if (*barcode.zbar)
            expected.append(QString("%1:%2").arg(barcode.zbar, barcode.text));
    }
    table.addRows(rows);
    QStringList decoded = decodedSymbols(produce("barcode labels.rpt"));
    // The place on the sheet does not matter here, so both lists are sorted. Comparing whole lists
    // also catches a symbol that is extra or read twice.
    decoded.sort();
    expected.sort();
    QCOMPARE(decoded, expected);
}

// Four rows do not suit their symbology and one does. All five must scan with their exact text,
// and the note must appear four times, so the good EAN-13 label carries none.
void TestBarcodeSymbols::labelsOfDataTheirSymbologyCannotCarry()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"4006381333932", "EAN-13", "t"},
                   {"code39", "Code 39", "t"},
                   {"1234567", "Interleaved 2 of 5", "t"},
                   {"ABC-1", "Other", "t"},
                   {"4006381333931", "EAN-13", "t"}});
    const QByteArray pdf = produce("barcode labels.rpt");
    QStringList decoded = decodedSymbols(pdf);
    decoded.sort();
    QCOMPARE(decoded, (QStringList{"CODE-128:1234567", "CODE-128:4006381333932", "CODE-128:ABC-1", "CODE-128:code39",
                                   "EAN-13:4006381333931"}));
    // value(0) gives an empty text when there is no page, so the checks fail instead of reading
    // past the list.
    const QString page = pdfPages(pdf).value(0);
    QCOMPARE(page.count("drawn as Code 128"), 4);
    QVERIFY(page.contains("code39"));
}

// Quotes, commas, text beyond Latin-1 and a text longer than any symbol carries each keep a
// label of their own, with their text, and the labels after them follow.
void TestBarcodeSymbols::hostileBarcodesKeepTheirLabels()
{
    QString long94;
    // From ! to ~ are the 94 printable ASCII characters without the space.
    for (char c = '!'; c <= '~'; ++c)
        long94 += QChar(c);
    QCOMPARE(long94.size(), 94);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"A,\"b\" c", "Code 128", "t1"},
                   {QString::fromUtf8("Grüße €"), "Code 39", "t2"},
                   {long94, "Code 128", "t3"},
                   {"96385074", "EAN-8", "t4"}});
    const QByteArray pdf = produce("barcode labels.rpt");
    QStringList decoded = decodedSymbols(pdf);
    decoded.sort();
    // Only the two labels that must scan are looked for, so this does not depend on what zbar
    // makes of the UTF-8 symbol.
    QVERIFY2(decoded.contains("CODE-128:A,\"b\" c"), qPrintable(decoded.join('|')));
    QVERIFY2(decoded.contains("EAN-8:96385074"), qPrintable(decoded.join('|')));
    const QString page = pdfPages(pdf).value(0);
    QVERIFY(page.contains(QString::fromUtf8("Grüße €")));
    QVERIFY(page.contains("drawn as Code 128, UTF-8"));
    QVERIFY(page.contains("no barcode can carry this text"));
    // The long text wraps onto two lines of its label, whole.
    QString flat = page;
    // Line breaks and the spaces pdftotext adds for layout would split the long text, so all white
    // space goes before its first 40 characters are searched for.
    flat.remove(QRegularExpression("\\s"));
    QVERIFY2(flat.contains(QString(long94).remove(' ').left(40)), qPrintable(page));
    // Each stamp belongs to one row. t4 shows that the label after the one without a symbol is
    // still printed.
    for (const char* stamp : {"t1", "t2", "t3", "t4"})
        QVERIFY(page.contains(stamp));
}

void TestBarcodeSymbols::sheetsFollowTheDefinition()
{
    testsupport::DatasetFixture table;
    table.reset();
    // CODE0 to CODE8 at 2 by 2 labels a sheet fill pages of 4, 4 and 1, so CODE8 stands alone on
    // the third and CODE7 ends the second.
    table.addNumberedRows(9, "CODE");
    QTemporaryDir folder;
    const QString definition =
        writeDefinition(folder, "two by two.rpt",
                        R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "labels",
                            "columns": [{"field": "Barcode number", "symbol": true}],
                            "labels": {"paper": "A5", "across": 2, "down": 2, "marginLeft": 10,
                                       "marginTop": 10, "width": 60, "height": 40,
                                       "pitchAcross": 65, "pitchDown": 50}})");
    const QByteArray pdf = produce(definition);
    const QStringList pages = pdfPages(pdf);
    // This must pass before pages[2] is read, as the index is not valid with fewer pages.
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[2].contains("CODE8"));
    QVERIFY(!pages[2].contains("CODE7"));
    // With no symbology field every label is Code 128, and none says so.
    QVERIFY(!pages.join(' ').contains("drawn as"));
    QVERIFY(decodedSymbols(pdf).contains("CODE-128:CODE0"));
    const QString path = writeTemporary(pdf, "pdf");
    const QByteArray info = runTool("pdfinfo", {path});
    // writeTemporary() turns automatic removal off so that pdfinfo can open the file; deleting it
    // is left to the caller.
    QFile::remove(path);
    // A5 is 148 by 210 mm, which at 72 points to 25.4 mm rounds to 420 by 595.
    QVERIFY2(info.contains("420 x 595 pts (A5)"), info.constData());
}

void TestBarcodeSymbols::symbolColumnInAListReport()
{
    testsupport::DatasetFixture table;
    table.reset();
    // The third number has 11 digits, too few for EAN-13, so it is drawn as Code 128 while its
    // type column still says EAN-13.
    table.addRows({{"4006381333931", "EAN-13", "t1"}, {"CODE39-A1", "Code 39", "t2"}, {"40063813339", "EAN-13", "t3"}});
    QTemporaryDir folder;
    // The symbology entry names the field whose value picks the symbol for each row, so one column
    // can mix EAN-13 and Code 39.
    const QString definition = writeDefinition(folder, "symbols.rpt",
                                               R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "list",
                            "symbology": "Barcode type",
                            "columns": [{"field": "Barcode number", "symbol": true, "width": 70},
                                        "Barcode type", "Timestamp"]})");
    const QByteArray pdf = produce(definition);
    QStringList decoded = decodedSymbols(pdf);
    decoded.sort();
    QCOMPARE(decoded, (QStringList{"CODE-128:40063813339", "CODE-39:CODE39-A1", "EAN-13:4006381333931"}));
    const QString page = pdfPages(pdf).value(0);
    for (const char* text : {"4006381333931", "CODE39-A1", "t3", "Total count: 3", "(drawn as Code 128)"})
        QVERIFY2(page.contains(text), text);
    // The exports hold the text.
    QCOMPARE(produce(definition, ExportFormat::Csv),
             QByteArray("Barcode number,Barcode type,Timestamp\r\n4006381333931,EAN-13,t1\r\nCODE39-A1,Code 39,t2\r\n"
                        "40063813339,EAN-13,t3\r\n"));
}

// Creates a GUI application, which Qt's fonts and text drawing need; the guiless variant would not
// provide it.
QTEST_MAIN(TestBarcodeSymbols)
#include "TestBarcodeSymbols.moc"
