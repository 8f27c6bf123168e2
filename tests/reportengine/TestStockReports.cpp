// The stock-take reports over a real table and its catalogue: the variance of one stock-take (a
// time range), its XLSX cells, names in the count report, location markers, and a snapshot that
// keeps its catalogue while the catalogue changes.
#include "DatasetFixture.h"
#include "OutputReaders.h"
#include "scanlet/Catalogue.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/ReportSnapshot.h"

#include <QBuffer>
#include <QTest>

using namespace reportengine;

namespace
{

// A fixed print time goes into each ReportContext, so the output does not depend on the clock.
const QDateTime PrintedAt(QDate(2026, 12, 18), QTime(9, 30));

// Yesterday's stock-take, then today's: a shelf label, a UPC-A that the catalogue lists as
// EAN-13, a UPC-E listed as its UPC-A, an unknown barcode with a bad check digit.
const QList<QStringList> Scans{
    {"0036000291452", "EAN-13", "2026-12-17 10:00:00"}, {"LOC-A", "Code 128", "2026-12-18 09:00:00"},
    {"036000291452", "UPC-A", "2026-12-18 09:00:01"},   {"036000291452", "UPC-A", "2026-12-18 09:00:02"},
    {"4006381333932", "EAN-13", "2026-12-18 09:00:03"}, {"LOC-B", "Code 128", "2026-12-18 09:01:00"},
    {"04252614", "UPC-E", "2026-12-18 09:01:01"},       {"036000291452", "UPC-A", "2026-12-18 09:01:02"},
};
// The range includes its start and excludes its end, so it takes the whole day. It leaves seven of
// the eight scans and drops the one of 2026-12-17.
const QString Today = "{Timestamp} >= '2026-12-18' and {Timestamp} < '2026-12-19'";

// Dropping empty strings removes the one that the final line break leaves behind. A row of blank
// cells survives, because its commas remain. A line break inside a quoted cell would be split too,
// so the data here has none.
QStringList csvLines(const QByteArray& csv)
{
    QStringList lines = QString::fromUtf8(csv).split("\r\n");
    lines.removeAll(QString());
    return lines;
}

} // namespace

// Each test starts from the same eight scans and three catalogue items, which init() sets up. Most
// then run a definition through produce() and compare the exported text; two read a ReportSnapshot
// directly, to see its groups or to change the catalogue while it is open.
class TestStockReports : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test runs this once before the first init(), so the report folder is chosen before
    // shipped() looks up a definition by name.
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void init();
    void theVarianceOfOneStockTake();
    void itsXlsxHasNumbersAsNumbersAndBarcodesAsText();
    void theCountNamesItsBarcodes();
    void markersBreakTheCountsDownByLocation_data();
    void markersBreakTheCountsDownByLocation();
    void theCountBreaksDownByLocationInTheOrderWalked();
    void theShippedByLocationDefinitionsTakeLocLabels();
    void aSnapshotKeepsItsCatalogue();

  private:
    // The item must hold five values in the order of the named columns. A null QVariant is stored
    // as NULL, which is how an item goes without a location or price.
    void addItem(const QVariantList& item)
    {
        dataset::execute(m_table->db(),
                         "INSERT INTO catalogue (\"Barcode number\", \"Name\", \"Expected\", \"Location\", \"Price\") "
                         "VALUES (?, ?, ?, ?, ?)",
                         item, "add an item");
    }
    // An empty selection gives no conditions, so the report reads the whole table. The snapshot is
    // declared before the row source, so it is destroyed after it, and the rows are written while
    // it still exists.
    QByteArray produce(const ReportDefinition& definition, ExportFormat format, const QString& selection)
    {
        ReportSnapshot snapshot(definition, parseSelectionFormula(selection));
        const std::unique_ptr<RowSource> rows = snapshot.everyRow();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write(format, *rows, ReportContext{definition, "t", PrintedAt}, buffer);
        return buffer.data();
    }
    static ReportDefinition shipped(const QString& name) { return loadDefinition(locateDefinition(name)); }

    std::unique_ptr<testsupport::DatasetFixture> m_table;
};

// Qt Test calls this before every test function and every data row, so a test may add scans or
// drop the catalogue without preparing the table for the next one. The catalogue table has to be
// created before addItem() inserts into it.
void TestStockReports::init()
{
    SKIP_WITHOUT_BACKEND();
    m_table = std::make_unique<testsupport::DatasetFixture>();
    m_table->reset();
    scanlet::createCatalogue(m_table->db());
    m_table->addRows(Scans);
    // The three items cover different cases. Soup is listed with 13 digits but scanned today as a
    // 12-digit UPC-A. Beans is listed as the UPC-A that the scanned UPC-E 04252614 expands to, and
    // has no price. Ghost is never scanned.
    addItem({"0036000291452", "Soup", 2, "LOC-A", 1.5});
    addItem({"042100005264", "Beans", 3, QVariant(), QVariant()});
    addItem({"0009", "Ghost", 4, QVariant(), 0.25});
}

void TestStockReports::theVarianceOfOneStockTake()
{
    // Soup was counted 3 times against 2 expected, so the difference is 1 and its value 1 × 1.5 =
    // 1.50. Ghost gives -4 × 0.25 = -1.00, hence the total of 0.50. Beans has no price and so no
    // value. Ghost is printed in two sections but totalled once: 2 + 3 + 4 = 9 expected. The
    // unknown barcodes stay out of the total, which counts 3 + 1 = 4.
    QCOMPARE(csvLines(produce(shipped("stock variance.rpt"), ExportFormat::Csv, Today)),
             (QStringList{
                 "Section,Barcode,Name,Location,Expected,Counted,Difference,Value,Check",
                 "Catalogue items,0009,Ghost,,4,0,-4,-1.00,",
                 "Catalogue items,0036000291452,Soup,LOC-A,2,3,1,1.50,ok",
                 "Catalogue items,042100005264,Beans,,3,1,-2,,ok",
                 "\"Counted, not in the catalogue\",4006381333932,not in the catalogue,,,1,,,bad check digit",
                 "\"Counted, not in the catalogue\",LOC-A,not in the catalogue,,,1,,,",
                 "\"Counted, not in the catalogue\",LOC-B,not in the catalogue,,,1,,,",
                 "\"Expected, not counted\",0009,Ghost,,4,0,-4,-1.00,",
                 "Totals,,Total,,9,4,-5,0.50,",
             }));
    // Without a catalogue every barcode is unknown, and the report still runs.
    dataset::execute(m_table->db(), "DROP TABLE catalogue", {}, "drop");
    const QStringList bare = csvLines(produce(shipped("stock variance.rpt"), ExportFormat::Csv, Today));
    // One header, the five different barcodes scanned today, and one total line.
    QCOMPARE(bare.size(), 1 + 5 + 1);
    // With no catalogue entry to match, the barcode appears as it was scanned, with 12 digits and
    // not the 13 of the listing.
    QVERIFY(bare[1].startsWith("\"Counted, not in the catalogue\",036000291452,"));
}

void TestStockReports::itsXlsxHasNumbersAsNumbersAndBarcodesAsText()
{
    const auto cells = xlsxCells(produce(shipped("stock variance.rpt"), ExportFormat::Xlsx, Today));
    // Row 1 holds the headings, so row 2 is the first item, Ghost.
    QCOMPARE(cells.value("B2").text, QString("0009")); // leading zeros stay: a text cell
    // XLSX can keep text in the cell itself or in the shared string table, and either will do.
    QVERIFY(cells.value("B2").type == "inlineStr" || cells.value("B2").type == "s");
    // A cell without a type attribute is a number in XLSX. Columns E to H are expected, counted,
    // difference and value; row 9 is the total, after the header and seven item lines. The text
    // must not be empty, or a missing cell would pass as a number.
    for (const char* number : {"E2", "F2", "G2", "H2", "E9", "H9"})
        QVERIFY2(cells.value(number).type.isEmpty() && !cells.value(number).text.isEmpty(), number);
    QCOMPARE(cells.value("H9").text.toDouble(), 0.5);
    QVERIFY(!cells.contains("E5")); // an unknown barcode has no expected quantity: a blank cell
}

void TestStockReports::theCountNamesItsBarcodes()
{
    const QStringList lines = csvLines(produce(shipped("barcode count.rpt"), ExportFormat::Csv, Today));
    // The header and five barcodes. Ghost has no line, because this report starts from the scans
    // and not from the catalogue.
    QCOMPARE(lines.size(), 6);
    // The count keeps the number and symbology as scanned, and takes just the name from the
    // catalogue's 13-digit entry.
    QVERIFY2(lines[1].startsWith("036000291452,UPC-A,Soup,3,"), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("04252614,UPC-E,Beans,1,") && lines[2].endsWith(",ok"), qPrintable(lines[2]));
    QVERIFY2(lines[3].contains(",not in the catalogue,") && lines[3].endsWith(",bad check digit"),
             qPrintable(lines[3]));
}

// Both ways of describing a marker pick out LOC-A and LOC-B, so the one expected result serves
// both rows.
void TestStockReports::markersBreakTheCountsDownByLocation_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("prefix") << QByteArray(R"({"prefix": "LOC-"})");
    QTest::newRow("regular expression") << QByteArray(R"({"pattern": "^LOC-[A-Z]$"})");
}

void TestStockReports::markersBreakTheCountsDownByLocation()
{
    QFETCH(QByteArray, marker);
    // A marker sets the location for the scans after it, until the next marker. Soup was counted
    // twice after LOC-A, once after LOC-B and once before either. Its expected 2 stands just on
    // the line for LOC-A, where it is listed, and the others show 0, so the total still adds up to
    // 9. Beans has no listed location, so its expected 3 stands where it was counted.
    const ReportDefinition definition = parseDefinition(
        R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "variance", "symbology": "Barcode type",
            "stock": {"catalogue": "catalogue", "barcode": "Barcode number", "timestamp": "Timestamp",
                      "marker": )" +
            marker + R"(},
            "columns": [{"value": "barcode"}, {"value": "location"}, {"value": "listedAt"}, {"value": "expected"},
                        {"value": "counted"}]})",
        "locations.rpt");
    // The scan of yesterday comes before any marker.
    QCOMPARE(csvLines(produce(definition, ExportFormat::Csv, {})), (QStringList{
                                                                       "Barcode,Location,Listed at,Expected,Counted",
                                                                       "0009,,,4,0",
                                                                       "0036000291452,LOC-A,LOC-A,2,2",
                                                                       "0036000291452,LOC-B,LOC-A,0,1",
                                                                       "0036000291452,no location,LOC-A,0,1",
                                                                       "042100005264,LOC-B,,3,1",
                                                                       "4006381333932,LOC-A,,,1",
                                                                       "0009,,,4,0",
                                                                       ",,,9,5",
                                                                   }));
}

void TestStockReports::theCountBreaksDownByLocationInTheOrderWalked()
{
    // The walk goes back to LOC-A after LOC-B and finds one more Beans there, so one location is
    // visited twice.
    m_table->addRows({{"LOC-A", "Code 128", "2026-12-18 09:02:00"}, {"04252614", "UPC-E", "2026-12-18 09:02:01"}});
    const ReportDefinition definition = parseDefinition(
        R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "aggregate", "symbology": "Barcode type",
            "groupBy": ["Barcode number", "Barcode type"],
            "stock": {"catalogue": "catalogue", "barcode": "Barcode number", "timestamp": "Timestamp",
                      "marker": {"prefix": "LOC-"}},
            "columns": ["Barcode number", {"value": "name"}, {"aggregate": "count"},
                        {"aggregate": "first", "field": "Timestamp"}, {"aggregate": "last", "field": "Timestamp"}]})",
        "count by location.rpt");
    ReportSnapshot snapshot(definition, parseSelectionFormula(Today));
    // Both visits to LOC-A make one group, placed where the location was first reached.
    QCOMPARE(snapshot.groupCount(), 2);
    QCOMPARE(snapshot.groups()[0].value, QString("LOC-A")); // walked first, though it sorts after
    QCOMPARE(snapshot.groups()[1].value, QString("LOC-B"));
    // Ten scans are in the table; without yesterday's one and today's three markers, six remain.
    QCOMPARE(snapshot.countedRows(), 6); // the markers are no scans
    QStringList rows;
    // Ten is more than the five rows there are, so this reads them all.
    for (const Row& row : snapshot.rows(0, 10))
        rows << row.group + ": " + row.cells.join(" | ");
    // Beans under LOC-A comes from the second visit, as its time of 09:02:01 shows. Inside a
    // location the rows follow the barcode, not the time.
    QCOMPARE(rows, (QStringList{
                       "LOC-A: 036000291452 | Soup | 2 | 2026-12-18 09:00:01 | 2026-12-18 09:00:02",
                       "LOC-A: 04252614 | Beans | 1 | 2026-12-18 09:02:01 | 2026-12-18 09:02:01",
                       "LOC-A: 4006381333932 | not in the catalogue | 1 | 2026-12-18 09:00:03 | 2026-12-18 09:00:03",
                       "LOC-B: 036000291452 | Soup | 1 | 2026-12-18 09:01:02 | 2026-12-18 09:01:02",
                       "LOC-B: 04252614 | Beans | 1 | 2026-12-18 09:01:01 | 2026-12-18 09:01:01",
                   }));
    // A whole print lays out the same rows under a heading per location.
    const QStringList lines = csvLines(produce(definition, ExportFormat::Csv, Today));
    QCOMPARE(lines.size(), 1 + 5);
    // The CSV has no line for the location itself: after the header come three rows of LOC-A, so
    // index 4 is the first row of LOC-B.
    QCOMPARE(lines[4], QString("036000291452,Soup,1,2026-12-18 09:01:02,2026-12-18 09:01:02"));
}

void TestStockReports::theShippedByLocationDefinitionsTakeLocLabels()
{
    const QStringList count = csvLines(produce(shipped("barcode count by location.rpt"), ExportFormat::Csv, Today));
    // value() gives an empty string for a missing line, so a short report fails the comparison
    // instead of reading past the end.
    QCOMPARE(count.value(1), QString("036000291452,UPC-A,Soup,2,2026-12-18 09:00:01,2026-12-18 09:00:02,ok"));
    const QStringList variance = csvLines(produce(shipped("stock variance by location.rpt"), ExportFormat::Csv, Today));
    QCOMPARE(variance.value(0),
             QString("Section,Barcode,Name,Counted at,Listed at,Expected,Counted,Difference,Value,Check"));
    // Soup is listed at LOC-A, so at LOC-B nothing is expected and the one counted is a surplus of
    // 1, worth 1.50.
    QVERIFY2(variance.contains("Catalogue items,0036000291452,Soup,LOC-B,LOC-A,0,1,1,1.50,ok"),
             qPrintable(variance.join('\n')));
}

void TestStockReports::aSnapshotKeepsItsCatalogue()
{
    // The snapshot must be taken before the catalogue is changed below, since the test is about
    // what it still shows afterwards.
    ReportSnapshot snapshot(shipped("barcode count.rpt"), parseSelectionFormula(Today));
    const std::vector<Row> before = snapshot.rows(0, 10);
    dataset::execute(m_table->db(), "UPDATE catalogue SET \"Name\" = 'Renamed'", {}, "rename");
    // The update has renamed every item, so the expected quantity of 3 is what narrows this to
    // Beans. Soup stays in the table under its new name, which gives one changed and one deleted
    // item to check.
    dataset::execute(m_table->db(), "DELETE FROM catalogue WHERE \"Name\" = 'Renamed' AND \"Expected\" = 3", {},
                     "delete");
    const std::vector<Row> after = snapshot.rows(0, 10);
    // The sizes are compared first, so that the rows indexed below exist if they did before.
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after[0].cells[2], QString("Soup"));
    QCOMPARE(after[1].cells[2], QString("Beans"));
    // A new snapshot reads the catalogue as it is now, where Beans is gone. This proves that the
    // changes did reach the database and that the old names came from the first snapshot.
    QCOMPARE(ReportSnapshot(shipped("barcode count.rpt"), parseSelectionFormula(Today)).rows(0, 10)[1].cells[2],
             QString("not in the catalogue"));
}

QTEST_MAIN(TestStockReports)
#include "TestStockReports.moc"
