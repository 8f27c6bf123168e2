/*
 * Checks what the report engine produces as CSV, XLSX and PDF, mostly from rows in a real table.
 * The usual path is DatasetFixture to TableReader to write() into a buffer, whose bytes are
 * compared directly or read back with xlsxCells and pdfPages. Some tests replace the table by
 * MemoryRows to test a writer alone, and others call runReport or writeFile to cover naming,
 * refusal and replacing of files. The expected bytes, counts and page numbers are worked out from
 * the small row sets defined at the top, so a change there has to be carried through the tests.
 */
#include "DatasetFixture.h"
#include "OutputReaders.h"
#include "dataset/Sql.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportRequest.h"
#include "reportengine/ReportRunner.h"
#include "reportengine/SelectionFormula.h"
#include "reportengine/TableReader.h"

#include <QBuffer>
#include <QTest>

#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>

using namespace reportengine;

namespace
{

// Comma, quote and line feed each force quoting in CSV, and the rest leaves ASCII. The line feed
// also counts when a test counts '\n' in the output.
const QString Hostile = QString::fromUtf8("A,\"b\"\nc ünï €");
// A fixed print time keeps the output independent of the day the tests run.
const QDateTime PrintedAt(QDate(2026, 12, 18), QTime(9, 30));

// The 94 printable ASCII characters, quote and comma among them.
QString printableAscii()
{
    QString text;
    // The loop ends when c reaches 127, which still fits a signed char, so the increment does not
    // overflow.
    for (char c = '!'; c <= '~'; ++c)
        text += QChar(c);
    return text;
}

// Scans of four distinct barcodes, one number in two symbologies, out of time order.
QList<QStringList> countRows()
{
    // The groups are 0012345678905 as EAN-13 (3 scans), the same number as UPC-A (1), Hostile (2)
    // and the ASCII text (1), 7 scans in all. The earliest scan of Hostile comes last in the list,
    // so taking first and last by insertion order would give wrong times.
    return {{"0012345678905", "EAN-13", "2026-12-01 09:00:00"},
            {Hostile, "Code 39", "2026-12-01 09:01:00"},
            {"0012345678905", "EAN-13", "2026-12-03 10:00:00"},
            {"0012345678905", "UPC-A", "2026-12-02 08:00:00"},
            {printableAscii(), "Code 128", "2026-12-02 12:00:00"},
            {"0012345678905", "EAN-13", "2026-12-02 08:30:00"},
            {Hostile, "Code 39", "2026-11-30 23:59:59"}};
}

QByteArray quotedCsv(const QString& text)
{
    // Works on a copy, because replace() changes the string in place. For example, a"b becomes
    // "a""b" with the outer quotes included.
    return '"' + QString(text).replace('"', "\"\"").toUtf8() + '"';
}

QList<QStringList> fixtureRows()
{
    // The EAN-13 rows stand on both sides of the Code 39 row, so a report that groups by type must
    // reorder them and an export must not. Inserted into a fresh table, they get the keys 1 to 3.
    return {{"0012345678905", "EAN-13", "2026-12-01 09:00:00"},
            {Hostile, "Code 39", "2026-12-01 09:01:00"},
            {"123", "EAN-13", "2026-12-01 09:02:00"}};
}

ReportContext contextFor(const QString& definition)
{
    // The title belongs to the run and differs from the one in the definition, so a test can tell
    // which of the two was printed.
    return ReportContext{loadDefinition(locateDefinition(definition)), "Title of the run", PrintedAt};
}

QByteArray produce(const ReportContext& context, ExportFormat format, const QString& selection = {})
{
    // The empty default selection parses to a formula that keeps every row. A refused formula or a
    // failed read or write leaves this function as a ReportError, which the refusal tests catch.
    TableReader rows(context.definition, parseSelectionFormula(selection));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(format, rows, context, buffer);
    return buffer.data();
}

QByteArray produce(const QString& definition, ExportFormat format, const QString& selection = {})
{
    return produce(contextFor(definition), format, selection);
}

// A device that takes the first `room` bytes and refuses the rest, as a full disk does.
class FailingDevice : public QIODevice
{
  public:
    // Opens itself, so a writer can be handed the device at once.
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    qint64 written() const { return m_written; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // A block that crosses the limit is refused whole. With room for 20000 bytes and 16384
        // taken, a further 8192 returns -1 and the count stays at 16384, while a later block of
        // 1000 would still fit.
        if (m_written + length > m_room) {
            setErrorString("No space left on device");
            return -1;
        }
        m_written += length;
        return length;
    }

  private:
    qint64 m_room;
    qint64 m_written = 0;
};

// While it lives, no file of the process grows past `bytes`: a write beyond fails, as on a full disk.
class FileSizeLimit
{
  public:
    // The limit holds for the whole process, not for one file, so an instance should live only
    // around the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // By default SIGXFSZ ends the process. With the signal ignored, the write fails with EFBIG
        // instead, and this must be in place before the limit drops.
        m_signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit goes back up before the signal gets its old handler,
        // so no write can meet the low limit with the default action active.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signalBefore);
    }
    // A copy would restore the old limit a second time, possibly while another instance still
    // needs its own.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_before{};
    void (*m_signalBefore)(int) = SIG_DFL;
};

// The report's rows: enough to fill several of the writers' buffers.
std::vector<Row> manyRows()
{
    std::vector<Row> rows;
    // Numbers are padded to 13 digits, so 42 becomes 0000000000042. The value after the cells is
    // the row's group value, here the same for all rows. As CSV a row takes 13 + 6 + 19
    // characters, two commas and CR LF, 42 bytes, which makes about 210000 bytes in all.
    for (int i = 0; i < 5000; ++i)
        rows.push_back(Row{{QString("%1").arg(i, 13, 10, QChar('0')), "EAN-13", "2026-12-01 09:00:00"}, "EAN-13"});
    return rows;
}

QString definitionFile(const QTemporaryDir& folder, const QByteArray& json)
{
    // The name is fixed because the refusal test looks for hostile.rpt in the message. The QFile
    // closes on return, so the text is on disk before the caller opens it, and the path is good
    // only as long as the folder object lives.
    const QString path = folder.filePath("hostile.rpt");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(json);
    return path;
}

} // namespace

// Qt Test finds its tests among the private slots, so a new test must be declared here to run. A
// slot ending in _data fills the table for the test of the same name, which then runs once for
// each row.
class TestReportOutput : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { scanlet::useScanletReportFolder(); }
    // Called before each test and again for each of its data rows, so a skip raised here stops
    // that run before it touches the table.
    void init() { SKIP_WITHOUT_BACKEND(); }
    void csvBytesOfEachDefinition_data();
    void csvBytesOfEachDefinition();
    void xlsxCellsAreTextAndKeepLeadingZeros();
    void barcodeReportPdfCountsPerSymbology();
    void exportsPdfShowTheirRows_data();
    void exportsPdfShowTheirRows();
    void headingsAndPageNumbersOnEveryPage();
    void emptyTable_data();
    void emptyTable();
    void missingAndEmptyGroupValuesMakeOneGroup();
    void hostileDefinitionsAreRefused_data();
    void hostileDefinitionsAreRefused();
    void selectionFormula_data();
    void selectionFormula();
    void aQuerysFormulaSelectsWhatTheQueryReads();
    void readsWhileAnotherConnectionHoldsTheTable();
    void fileDestinationWritesNamedFile();
    void xlsxSpillsToNextSheetAfterRowLimit();
    void xlsxKeepsTextThatLooksLikeAnEscape();
    void countReportCsv_data();
    void countReportCsv();
    void countReportXlsxHasNumberQuantities();
    void countReportPdfEndsWithTotals();
    void aRefusedWriteIsNeverDone_data();
    void aRefusedWriteIsNeverDone();
    void aFileCutShortNeverReplacesTheOldOne_data();
    void aFileCutShortNeverReplacesTheOldOne();
    void pagesPrintTheReportClocksTime();
};

void TestReportOutput::csvBytesOfEachDefinition_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QByteArray>("expected");
    // The field as CSV must hold it: quoted as a whole, with its inner quotes doubled. The line
    // feed inside stays a bare LF, while rows end in CR LF.
    const QByteArray hostile = "\"A,\"\"b\"\"\nc " + QString::fromUtf8("ünï €").toUtf8() + "\"";
    QTest::newRow("barcode export") << "barcode export.rpt"
                                    << "Barcode number,Barcode type,Timestamp\r\n"
                                       "0012345678905,EAN-13,2026-12-01 09:00:00\r\n" +
                                           hostile +
                                           ",Code 39,2026-12-01 09:01:00\r\n"
                                           "123,EAN-13,2026-12-01 09:02:00\r\n";
    // This definition writes no heading line, so the first bytes are already data.
    QTest::newRow("barcode only export") << "barcode only export.rpt"
                                         << "0012345678905\r\n" + hostile + "\r\n123\r\n";
    // The report groups by symbology, so Code 39 comes first.
    QTest::newRow("barcode report") << "barcode report.rpt"
                                    << "Barcode,Type,Time stamp\r\n" + hostile +
                                           ",Code 39,2026-12-01 09:01:00\r\n"
                                           "0012345678905,EAN-13,2026-12-01 09:00:00\r\n"
                                           "123,EAN-13,2026-12-01 09:02:00\r\n";
}

void TestReportOutput::csvBytesOfEachDefinition()
{
    QFETCH(QString, definition);
    QFETCH(QByteArray, expected);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    QCOMPARE(produce(definition, ExportFormat::Csv), expected);
}

void TestReportOutput::xlsxCellsAreTextAndKeepLeadingZeros()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    // Row 1 holds the headings, so the three data rows are 2 to 4 and A5 must not exist.
    const auto cells = xlsxCells(produce("barcode export.rpt", ExportFormat::Xlsx));
    QCOMPARE(cells.value("A1").text, QString("Barcode number"));
    QCOMPARE(cells.value("C1").text, QString("Timestamp"));
    QCOMPARE(cells.value("A2").text, QString("0012345678905"));
    QCOMPARE(cells.value("A3").text, Hostile);
    QCOMPARE(cells.value("B4").text, QString("EAN-13"));
    QCOMPARE(cells.value("C4").text, QString("2026-12-01 09:02:00"));
    QVERIFY(!cells.contains("A5"));
    // Type "s" is a shared string and "inlineStr" holds its text in the cell. A number cell would
    // turn 0012345678905 into 12345678905.
    for (const auto& cell : cells)
        QVERIFY2(cell.type == "inlineStr" || cell.type == "s", qPrintable(cell.text + " is not a text cell"));

    const auto only = xlsxCells(produce("barcode only export.rpt", ExportFormat::Xlsx));
    // Without headings the data starts in row 1, and with one column there is no B1.
    QCOMPARE(only.value("A1").text, QString("0012345678905"));
    QVERIFY(!only.contains("B1"));
}

void TestReportOutput::barcodeReportPdfCountsPerSymbology()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    const QStringList pages = pdfPages(produce("barcode report.rpt", ExportFormat::Pdf));
    QCOMPARE(pages.size(), 1);
    const QString& page = pages.first();
    for (const char* text : {"Title of the run", "Printed ", "Barcode", "Type", "Time stamp", "Page 1 of 1",
                             "Total barcodes: 3", "0012345678905", "2026-12-01 09:02:00"})
        QVERIFY2(page.contains(text), text);
    // The line feed inside the value is printed as a space, which keeps the row on one line.
    QVERIFY(page.contains(QString::fromUtf8("A,\"b\" c ünï €")));
    const qsizetype code39 = page.indexOf("Symbology: Code 39");
    const qsizetype ean = page.indexOf("Symbology: EAN-13");
    // Positions in the page text stand for the order on paper. A missing EAN-13 heading gives -1
    // and fails the comparison with code39 as well.
    QVERIFY(code39 >= 0 && ean > code39);
    QVERIFY(page.indexOf("Barcodes of this symbology: 1", code39) < ean);
    QVERIFY(page.indexOf("Barcodes of this symbology: 2", ean) > ean);
}

void TestReportOutput::exportsPdfShowTheirRows_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("hasType");
    QTest::newRow("barcode export") << "barcode export.rpt" << true;
    QTest::newRow("barcode only export") << "barcode only export.rpt" << false;
}

void TestReportOutput::exportsPdfShowTheirRows()
{
    QFETCH(QString, definition);
    QFETCH(bool, hasType);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    const QStringList pages = pdfPages(produce(definition, ExportFormat::Pdf));
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains("0012345678905"));
    QVERIFY(pages[0].contains("Total barcodes: 3"));
    // Compared with the flag instead of merely verified, so the export without a type column must
    // also not show the type.
    QCOMPARE(pages[0].contains("Code 39"), hasType);
    // Group headings belong to the grouped report only. These definitions print a plain list with
    // a total.
    QVERIFY(!pages[0].contains("Symbology"));
}

void TestReportOutput::headingsAndPageNumbersOnEveryPage()
{
    testsupport::DatasetFixture table;
    table.reset();
    QList<QStringList> rows;
    // With 53 lines on a page, as worked out for the grouped test further down, 150 rows do not
    // fit two pages (106 lines) but do fit three (159 lines), even with the heading and total
    // lines added.
    for (int i = 0; i < 150; ++i)
        rows.append({QString("%1").arg(i, 13, 10, QChar('0')), "EAN-13", "t"});
    table.addRows(rows);
    const QStringList pages = pdfPages(produce("barcode report.rpt", ExportFormat::Pdf));
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY(pages[i].contains("Time stamp"));
        QVERIFY(pages[i].contains("Title of the run"));
        QVERIFY(pages[i].contains(QString("Page %1 of 3").arg(i + 1)));
    }
    // The first and last numbers on the first and last pages show that paging dropped nothing at
    // either end.
    QVERIFY(pages[0].contains("0000000000000"));
    QVERIFY(pages[2].contains("0000000000149"));
    QVERIFY(pages[2].contains("Total barcodes: 150"));
}

void TestReportOutput::emptyTable_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QByteArray>("csv");
    QTest::newRow("barcode export") << "barcode export.rpt" << QByteArray("Barcode number,Barcode type,Timestamp\r\n");
    // With neither headings nor rows, the correct CSV file has zero bytes.
    QTest::newRow("barcode only export") << "barcode only export.rpt" << QByteArray();
    QTest::newRow("barcode report") << "barcode report.rpt" << QByteArray("Barcode,Type,Time stamp\r\n");
}

void TestReportOutput::emptyTable()
{
    QFETCH(QString, definition);
    QFETCH(QByteArray, csv);
    testsupport::DatasetFixture table;
    table.reset();
    QCOMPARE(produce(definition, ExportFormat::Csv), csv);
    const QStringList pages = pdfPages(produce(definition, ExportFormat::Pdf));
    // A report without rows must still give one page, with its page number and a total of 0.
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains("Page 1 of 1"));
    QVERIFY(pages[0].contains("Total barcodes: 0"));
    const auto cells = xlsxCells(produce(definition, ExportFormat::Xlsx));
    // A1 exists only where the definition has headings, which is exactly where the expected CSV is
    // not empty. The one column drives both checks.
    QCOMPARE(cells.contains("A1"), !csv.isEmpty());
    QVERIFY(!cells.contains("A2"));
}

void TestReportOutput::missingAndEmptyGroupValuesMakeOneGroup()
{
    // 50 rows in one group fill one page exactly (53 lines); counted as two groups, the page
    // numbers would say "of 2".
    testsupport::DatasetFixture table;
    table.reset();
    // Plain SQL is used so that even numbers get a NULL type and odd ones an empty text, 25 rows
    // each in turn. Were the two kept apart, a second group heading would appear and push the page
    // past its 53 lines.
    dataset::execute(table.db(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                     "INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") "
                     "SELECT CAST(i AS TEXT), CASE WHEN i % 2 = 0 THEN NULL ELSE '' END, 't' FROM n",
                     {}, "test");
    const QStringList pages = pdfPages(produce("barcode report.rpt", ExportFormat::Pdf));
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains("Page 1 of 1"));
    // The heading count checks the grouping itself, while the page number checks the count of
    // groups made beforehand. The two must agree on treating NULL and empty text as one value.
    QCOMPARE(pages[0].count("Symbology:"), 1);
    QVERIFY(pages[0].contains("Barcodes of this symbology: 50"));
}

void TestReportOutput::hostileDefinitionsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    // A valid start shared by most rows, so the part each row adds is the only thing wrong with
    // its definition. The braces are opened and closed by the rows.
    const QByteArray data = R"("data": {"alias": "scanlet", "table": "output.db"})";
    QTest::newRow("field that does not exist") << R"({)" + data + R"(, "columns": ["Barcode numbr"]})"
                                               << R"(no field "Barcode numbr")";
    QTest::newRow("table that does not exist")
        << QByteArray(R"({"data": {"alias": "scanlet", "table": "nothere.db"}, "columns": ["Barcode number"]})")
        << "cannot read the table \"nothere.db\"";
    // Inside the raw string, \" is a JSON escape, so the field name really contains a quote that
    // would close a quoted SQL name. It is refused as a name the table does not have.
    QTest::newRow("SQL in a field") << R"({)" + data +
                                           R"(, "columns": ["Barcode number\" FROM output; DROP TABLE output; --"]})"
                                    << "no field";
    QTest::newRow("SQL in the table")
        << QByteArray(
               R"({"data": {"alias": "scanlet", "table": "output; DROP TABLE output; --.db"}, "columns": ["Barcode number"]})")
        << "cannot read the table \"output; DROP TABLE output; --.db\"";
    QTest::newRow("SQL in the order") << R"({)" + data +
                                             R"(, "columns": ["Barcode number"], "order": ["1; DROP TABLE output"]})"
                                      << "no field";
    // The delimiter j is needed because the JSON contains a closing parenthesis followed by a
    // quote, which would end an ordinary raw string.
    QTest::newRow("SQL in the group") << R"({)" + data +
                                             R"j(, "columns": ["Barcode number"], "group": {"field": "(SELECT 1)"}})j"
                                      << "no field";
    // Field names must match exactly, including the case of their letters.
    QTest::newRow("field in another case") << R"({)" + data + R"(, "columns": ["barcode number"]})"
                                           << "no field";
    QTest::newRow("not JSON") << QByteArray("columns: Barcode number") << "JSON error";
    QTest::newRow("unknown key") << R"({)" + data + R"(, "colums": ["Barcode number"]})"
                                 << "unknown key \"colums\"";
    QTest::newRow("no columns") << R"({)" + data + R"(, "columns": []})"
                                << "\"columns\" must be";
    QTest::newRow("width out of range") << R"({)" + data + R"(, "columns": [{"field": "Timestamp", "width": -5}]})"
                                        << "\"width\" must be";
    QTest::newRow("group in a list")
        << R"({)" + data + R"(, "layout": "list", "columns": ["Timestamp"], "group": {"field": "Timestamp"}})"
        << "a list has no groups";
    QTest::newRow("unknown format") << R"({)" + data + R"(, "columns": ["Timestamp"], "export": {"format": "doc"}})"
                                    << "\"doc\" is not one of";

    // Ends after a comma, so each row has to add its "columns" and the closing brace. Only Barcode
    // number is grouped, which matters for the row with an ungrouped column.
    const QByteArray aggregate = R"({)" + data + R"(, "layout": "aggregate", "groupBy": ["Barcode number"], )";
    // Columns are counted from 1 in messages, so the sum, second in the list, is column 2.
    QTest::newRow("unknown aggregate")
        << aggregate + R"("columns": ["Barcode number", {"aggregate": "sum", "field": "Timestamp"}]})"
        << R"("aggregate" of column 2 is "sum", not one of count, first, last)";
    // "Time stamp" is a heading used by the barcode report, whereas the field is called Timestamp.
    // Headings do not count as field names.
    QTest::newRow("computed column on a missing field")
        << aggregate + R"("columns": ["Barcode number", {"aggregate": "last", "field": "Time stamp"}]})"
        << R"(no field "Time stamp" (named by "field" of column 2))";
    // The quote and parenthesis would close both the name and the function call around it if the
    // field were pasted into the SQL unchecked.
    QTest::newRow("SQL in a computed column")
        << aggregate +
               R"("columns": [{"aggregate": "first", "field": "Timestamp\") FROM output; DROP TABLE output; --"}]})"
        << "no field";
    QTest::newRow("grouped by a missing field")
        << R"({)" + data + R"(, "layout": "aggregate", "groupBy": ["Barcode numbr"], "columns": ["Barcode numbr"]})"
        << R"(no field "Barcode numbr" (named by entry 1 of "groupBy"))";
    // A group can hold several timestamps, so a plain column is allowed only if "groupBy" names
    // it. Otherwise the value shown would be arbitrary.
    QTest::newRow("column not grouped") << aggregate + R"("columns": ["Barcode number", "Timestamp"]})"
                                        << R"(column 2 shows the field "Timestamp", which is not in "groupBy")";
    QTest::newRow("aggregate without groupBy")
        << R"({)" + data + R"(, "layout": "aggregate", "columns": [{"aggregate": "count"}]})"
        << R"(an aggregate needs "groupBy")";
    QTest::newRow("count of a field") << aggregate + R"("columns": [{"aggregate": "count", "field": "Timestamp"}]})"
                                      << R"(column 1 counts rows and takes no "field")";
    QTest::newRow("aggregate in a list") << R"({)" + data +
                                                R"(, "columns": ["Barcode number", {"aggregate": "count"}]})"
                                         << R"(column 2 is an "aggregate", which needs "layout": "aggregate")";

    // A complete label sheet apart from the last entry, which each row adds. Layout values a row
    // leaves out take their defaults, such as the 3 labels across of 63.5 mm seen in the first
    // pitch message.
    const QByteArray labels =
        R"({)" + data + R"(, "layout": "labels", "columns": [{"field": "Barcode number", "symbol": true}], )";
    QTest::newRow("an empty symbology field") << labels + R"("symbology": ""})"
                                              << R"("symbology" of the definition must be a non-empty text)";
    // Three labels span two pitches and one width, here 2 x 70 + 63.5 = 203.5 mm before any
    // margin. The message gives the numbers so that the user can see which one to change.
    QTest::newRow("pitch across beyond the paper")
        << labels + R"("labels": {"pitchAcross": 70}})"
        << R"("pitchAcross" of "labels" does not fit the paper: 3 labels of 63.5 mm width at a pitch of 70 mm)";
    QTest::newRow("pitch down beyond the paper") << labels + R"("labels": {"down": 9}})"
                                                 << R"("pitchDown" of "labels" does not fit the paper)";
    // With a single label across, the pitch plays no part, so the message must blame the width.
    QTest::newRow("one label wider than the paper") << labels + R"("labels": {"across": 1, "width": 300}})"
                                                    << R"("width" of "labels" does not fit the paper)";
    // A pitch of 60 mm is less than the default width of 63.5 mm, so neighbouring labels would
    // overlap by 3.5 mm.
    QTest::newRow("labels that overlap") << labels + R"("labels": {"pitchAcross": 60}})"
                                         << R"("pitchAcross" of "labels" is 60 mm, less than a label's width)";
    QTest::newRow("unknown paper") << labels + R"("labels": {"paper": "B7"}})"
                                   << R"("paper" of "labels" is "B7")";
    QTest::newRow("fractional count of labels") << labels + R"("labels": {"across": 2.5}})"
                                                << R"("across" of "labels" must be a whole number)";
    QTest::newRow("label sheet without a symbol")
        << R"({)" + data + R"(, "layout": "labels", "columns": ["Barcode number"]})"
        << R"(a label sheet needs one column with "symbol": true)";
    // The number 1 is not taken for true; a flag has to be a JSON boolean.
    QTest::newRow("symbol not a flag") << R"({)" + data + R"(, "columns": [{"field": "Barcode number", "symbol": 1}]})"
                                       << R"("symbol" of column 1 must be true or false)";
    QTest::newRow("symbology field missing")
        << R"({)" + data + R"(, "symbology": "Kind", "columns": [{"field": "Barcode number", "symbol": true}]})"
        << R"(no field "Kind" (named by "symbology"))";
}

void TestReportOutput::hostileDefinitionsAreRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    QTemporaryDir folder;
    const QString path = definitionFile(folder, json);
    try {
        // Runs the whole path from file to output, because some of these faults show when the
        // definition is parsed and others only when the table is opened.
        runReport({path, {}, Destination::File, {}, folder.filePath("out.csv")});
        QFAIL("the definition was accepted");
    } catch (const ReportError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains("hostile.rpt"), qPrintable(e.message()));
    }
    // The three rows are still there, so none of the SQL in the definitions ran. The missing
    // out.csv shows that a refused definition leaves no file, not even an empty one.
    QCOMPARE(int(table.rows().size()), 3);
    QVERIFY(!QFile::exists(folder.filePath("out.csv")));
}

void TestReportOutput::selectionFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QByteArray>("csv"); // of the barcode-only export; "!" + text: refused with it
    // A formula of spaces counts as no formula and keeps every row.
    QTest::newRow("empty: every row") << "  " << QByteArray("0012345678905\r\n\"A,\"\"b\"\"\nc ünï €\"\r\n123\r\n");
    QTest::newRow("equal") << "{Barcode type} = 'EAN-13'" << QByteArray("0012345678905\r\n123\r\n");
    // The table name before the field is optional, and a text may stand in either kind of quotes.
    QTest::newRow("table-qualified, double quotes")
        << "{output.Barcode type} <> \"EAN-13\"" << QByteArray("\"A,\"\"b\"\"\nc ünï €\"\r\n");
    // The comparison is by text, not by number: "0012345678905" sorts before "1", so only 123
    // passes both tests.
    QTest::newRow("and") << "{Barcode type} = 'EAN-13' AND {Barcode number} >= '1'" << QByteArray("123\r\n");
    // Two quotes inside a text mean one, so the value compared is x'; DROP TABLE output; -- and no
    // row has that type.
    QTest::newRow("quote in value is data") << "{Barcode type} = 'x''; DROP TABLE output; --'" << QByteArray();
    QTest::newRow("contains, literally") << "{Barcode number} contains 'ünï'"
                                         << QByteArray("\"A,\"\"b\"\"\nc ünï €\"\r\n");
    // The percent sign is an ordinary character here. Taken as an SQL wildcard, it would match all
    // three rows.
    QTest::newRow("contains a wildcard") << "{Barcode number} contains '%'" << QByteArray();
    QTest::newRow("startswith") << "{Barcode number} STARTSWITH '00' and {Barcode type} = 'EAN-13'"
                                << QByteArray("0012345678905\r\n");
    // Keeps rows whose type occurs more than once: EAN-13 occurs twice and stays, Code 39 occurs
    // once and goes.
    QTest::newRow("duplicated") << "duplicated({Barcode type})" << QByteArray("0012345678905\r\n123\r\n");
    QTest::newRow("duplicated, unclosed") << "duplicated({Barcode type}" << QByteArray("!a comma or a closing");
    // Both ends of the key range are included, so the second and third rows remain.
    QTest::newRow("keys") << "keys(2, 3)" << QByteArray("\"A,\"\"b\"\"\nc ünï €\"\r\n123\r\n");
    QTest::newRow("keys and a field") << "{Barcode type} = 'EAN-13' and KEYS( 2 ,3 )" << QByteArray("123\r\n");
    // A first key above the last is a valid formula that selects nothing, not an error.
    QTest::newRow("keys, an empty range") << "keys(3, 2)" << QByteArray();
    QTest::newRow("keys, a text") << "keys(2, '3')" << QByteArray("!a whole number");
    // These messages say what could have stood at the place where parsing stopped. The grammar
    // joins comparisons with "and" alone.
    QTest::newRow("or is refused") << "{Barcode type} = 'x' or 1=1" << QByteArray("!\"and\" or the end");
    QTest::newRow("like is refused") << "{Barcode type} LIKE 'E%'" << QByteArray("!one of = <> < <= > >=");
    QTest::newRow("bare SQL is refused") << "1=1; DROP TABLE output" << QByteArray("!a field name in braces");
    QTest::newRow("unclosed text") << "{Barcode type} = 'EAN" << QByteArray("!the closing quote");
    QTest::newRow("unknown field") << "{Price} = '1'" << QByteArray("!no field \"Price\"");
    // Builds a formula of the given length by alternating two tests. Only 123 satisfies both, so
    // the result stays the same however many are joined.
    const auto joined = [](int comparisons) {
        QStringList parts;
        for (int i = 0; i < comparisons; ++i)
            parts << (i % 2 ? "{Barcode number} >= '1'" : "{Barcode type} = 'EAN-13'");
        return parts.join(" and ");
    };
    // 500 is the last length allowed and must still run correctly, while 501 must be refused with
    // both numbers in the message.
    QTest::newRow("as many comparisons as may be") << joined(500) << QByteArray("123\r\n");
    QTest::newRow("one comparison more") << joined(501)
                                         << QByteArray("!joins 501 comparisons with \"and\"; it may join at most 500");
}

void TestReportOutput::selectionFormula()
{
    QFETCH(QString, formula);
    QFETCH(QByteArray, csv);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    // The mark chooses between the two kinds of row, and mid(1) removes it before the rest is
    // looked for in the message. No expected CSV here begins with '!', so the two cannot be
    // confused.
    if (csv.startsWith('!')) {
        try {
            produce("barcode only export.rpt", ExportFormat::Csv, formula);
            QFAIL("the formula was accepted");
        } catch (const ReportError& e) {
            QVERIFY2(e.message().contains(QString::fromUtf8(csv.mid(1))), qPrintable(e.message()));
        }
    } else {
        QCOMPARE(produce("barcode only export.rpt", ExportFormat::Csv, formula), csv);
    }
    // Holds for accepted and refused formulas alike: selecting must not change the table.
    QCOMPARE(int(table.rows().size()), 3);
}

// The browse window hands its search to the reports as a formula: the same rows either way.
void TestReportOutput::aQuerysFormulaSelectsWhatTheQueryReads()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    // These become rows 4 and 5. The apostrophe must be doubled in the formula, and the two types
    // differ so that the second test has something to drop.
    table.addRows({{"it's 100%", "EAN-13", "x"}, {"it's 100%", "Code 39", "y"}});
    dataset::RowQuery query;
    query.tests << dataset::FieldTest{"Barcode number", dataset::FieldTest::Kind::Contains, "'s 1"}
                << dataset::FieldTest{"Barcode type", dataset::FieldTest::Kind::Equals, "EAN-13"};
    query.repeatedFields = QStringList{"Barcode type"};
    const QString formula = reportengine::selectionFormula(query);
    // The search text 's 1 turns into '''s 1': the first quote opens the text and the next two
    // stand for the apostrophe.
    QCOMPARE(formula, "{Barcode number} contains '''s 1' and {Barcode type} = 'EAN-13' and duplicated({Barcode type})");
    // The first test keeps rows 4 and 5, the second drops the Code 39 row, and EAN-13 occurs three
    // times, so duplicated keeps row 4.
    QCOMPARE(produce("barcode only export.rpt", ExportFormat::Csv, formula), QByteArray("it's 100%\r\n"));
    query.keys = dataset::KeySpan{1, 3}; // the fixture's rows, not the two added after them
    const QString narrowed = reportengine::selectionFormula(query);
    QCOMPARE(narrowed, formula + " and keys(1, 3)");
    // Keys 1 to 3 leave out both rows that contain the search text, so nothing remains.
    QCOMPARE(produce("barcode only export.rpt", ExportFormat::Csv, narrowed), QByteArray());
    // An empty query selects all five rows. Each ends in one line feed, and the value of Hostile
    // contains another, which makes 6.
    QCOMPARE(produce("barcode only export.rpt", ExportFormat::Csv, reportengine::selectionFormula({})).count('\n'), 6);
}

void TestReportOutput::readsWhileAnotherConnectionHoldsTheTable()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    // The tool's own connection: a query in progress and an insert not yet posted.
    QSqlQuery browsing(table.db());
    QVERIFY(browsing.exec("SELECT * FROM output"));
    QVERIFY(browsing.next());
    QVERIFY(table.db().transaction());
    dataset::execute(
        table.db(),
        "INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") VALUES ('999', 'EAN-8', 'now')", {},
        "test");
    // Three rows, so the uncommitted 999 is not seen and the report neither waits nor fails. CR LF
    // is counted because Hostile contains a bare line feed.
    QCOMPARE(produce("barcode only export.rpt", ExportFormat::Csv).count("\r\n"), 3);
    // Takes back the pending insert, which served only to keep a transaction open.
    table.db().rollback();
}

void TestReportOutput::fileDestinationWritesNamedFile()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    QTemporaryDir folder;
    const QString pdf = folder.filePath("report.pdf");
    runReport({"barcode report.rpt", "Run title", Destination::File, {}, pdf});
    // The lambda reads the finished file and closes it again. value(0) gives an empty string if
    // there are no pages, so the check fails instead of reading out of range.
    QVERIFY(pdfPages([&] {
                QFile f(pdf);
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }())
                .value(0)
                .contains("Run title"));

    // No file from the caller: the one the definition names, in its format, in the working directory.
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process. It is set back right after the run,
    // before the checks, since a failing QVERIFY leaves the function at once.
    QDir::setCurrent(folder.path());
    runReport({"barcode export.rpt", {}, Destination::File, {}, {}});
    QDir::setCurrent(before);
    QFile csv(folder.filePath("barcode export.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY(csv.readAll().startsWith("Barcode number,Barcode type,Timestamp\r\n0012345678905,"));
}

void TestReportOutput::xlsxSpillsToNextSheetAfterRowLimit()
{
    // Past a sheet's row limit the rows go on in the next sheet, with the headings again.
    const ReportDefinition definition =
        parseDefinition(R"({"data": {"alias": "a", "table": "t.db"}, "columns": ["Barcode number"]})", "spill.rpt");
    // Neither the alias nor the table in this definition is opened, because the rows come from
    // memory.
    const ReportContext context{definition, "t", PrintedAt};
    const std::vector<Row> rows{Row{{"1"}, {}}, Row{{"2"}, {}}, Row{{"3"}, {}}, Row{{"4"}, {}}, Row{{"5"}, {}}};
    MemoryRows source(rows);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The limit of 3 includes the heading row, so each sheet takes two data rows and five rows
    // spread over three sheets as 2, 2 and 1.
    writeXlsx(source, context, buffer, 3);
    QStringList seen;
    for (int sheet = 1; sheet <= 3; ++sheet) {
        const auto cells = xlsxCells(buffer.data(), sheet);
        QCOMPARE(cells.value("A1").text, QString("Barcode number"));
        QVERIFY(!cells.contains("A4"));
        // The third sheet has no A3, so only cells that exist are collected. The final comparison
        // then shows that no row was lost, repeated or moved.
        for (const char* ref : {"A2", "A3"})
            if (cells.contains(ref))
                seen.append(cells.value(ref).text);
    }
    QCOMPARE(seen, (QStringList{"1", "2", "3", "4", "5"}));
}

void TestReportOutput::xlsxKeepsTextThatLooksLikeAnEscape()
{
    const ReportDefinition definition = parseDefinition(
        R"({"data": {"alias": "a", "table": "t.db"}, "columns": ["Barcode number"], "export": {"headings": false}})",
        "escape.rpt");
    const ReportContext context{definition, "t", PrintedAt};
    // The first value looks like an escape, the second holds a character XML 1.0 cannot contain,
    // and the third has two hex digits where an escape needs four. The control character is added
    // as a QChar because "\x01b" would be read as the single character 0x1B.
    const std::vector<Row> rows{Row{{"A_x0041_b"}, {}}, Row{{QString("a") + QChar(1) + "b"}, {}}, Row{{"_x41_"}, {}}};
    MemoryRows source(rows);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeXlsx(source, context, buffer);
    // As stored: a reader decodes _x005F_ to "_" and _x0001_ to the control character.
    const auto cells = xlsxCells(buffer.data());
    // Only the underscore that opens the look-alike is escaped. Stored unchanged, the text would
    // come back from a spreadsheet as "AAb".
    QCOMPARE(cells.value("A1").text, QString("A_x005F_x0041_b"));
    QCOMPARE(cells.value("A2").text, QString("a_x0001_b"));
    QCOMPARE(cells.value("A3").text, QString("_x41_"));
}

void TestReportOutput::countReportCsv_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QByteArray>("csv");
    // Without a catalogue the names stay empty; the check judges each barcode by its symbology.
    const QByteArray heading = "Barcode,Type,Name,Quantity,First scanned,Last scanned,Check\r\n";
    // The ASCII text contains a quote and a comma, so it always needs quoting. Its own quote
    // appears doubled in the expected bytes.
    const QByteArray ascii = quotedCsv(printableAscii());
    const QByteArray hostile = quotedCsv(Hostile);
    // Ordered by barcode, byte by byte: '!' before the digits before 'A'.
    QTest::newRow("every row")
        << QString()
        << heading + ascii +
               ",Code 128,,1,2026-12-02 12:00:00,2026-12-02 12:00:00,\r\n"
               "0012345678905,EAN-13,,3,2026-12-01 09:00:00,2026-12-03 10:00:00,ok\r\n"
               "0012345678905,UPC-A,,1,2026-12-02 08:00:00,2026-12-02 08:00:00,wrong length\r\n" +
               hostile + ",Code 39,,2,2026-11-30 23:59:59,2026-12-01 09:01:00,\r\n";
    // The selection works on scans before they are grouped. Both Hostile scans are older, so that
    // group vanishes, and EAN-13 drops from 3 scans to 2 with its first scan now on 2 December at
    // 08:30. As text, "2026-12-02 08:00:00" sorts after the shorter "2026-12-02", so the whole day
    // is included.
    QTest::newRow("from a day on")
        << "{Timestamp} >= '2026-12-02'"
        << heading + ascii +
               ",Code 128,,1,2026-12-02 12:00:00,2026-12-02 12:00:00,\r\n"
               "0012345678905,EAN-13,,2,2026-12-02 08:30:00,2026-12-03 10:00:00,ok\r\n"
               "0012345678905,UPC-A,,1,2026-12-02 08:00:00,2026-12-02 08:00:00,wrong length\r\n";
    // The lower bound is included and the upper one is not, which covers exactly one day whatever
    // the time. Of the three EAN-13 scans only that of 1 December at 09:00 is left.
    QTest::newRow("one symbology on one day")
        << "{Barcode type} = 'EAN-13' and {Timestamp} >= '2026-12-01' and {Timestamp} < '2026-12-02'"
        << heading + "0012345678905,EAN-13,,1,2026-12-01 09:00:00,2026-12-01 09:00:00,ok\r\n";
    // Unlike a total, a group needs at least one scan, so the file holds the heading line and
    // nothing else.
    QTest::newRow("nothing") << "{Barcode type} = 'EAN-8'" << heading;
}

void TestReportOutput::countReportCsv()
{
    QFETCH(QString, selection);
    QFETCH(QByteArray, csv);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(countRows());
    QCOMPARE(produce("barcode count.rpt", ExportFormat::Csv, selection), csv);
}

void TestReportOutput::countReportXlsxHasNumberQuantities()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(countRows());
    const ReportContext context = contextFor("barcode count.rpt");
    // Format and title come from the definition itself and apply when a run gives none. The format
    // passed to produce() below is explicit all the same.
    QCOMPARE(context.definition.exportFormat, ExportFormat::Xlsx);
    QCOMPARE(context.definition.title, QString("Barcode Count"));
    const auto cells = xlsxCells(produce(context, ExportFormat::Xlsx));
    // Rows follow barcode order: row 2 is the ASCII text, rows 3 and 4 are the number as EAN-13
    // and UPC-A, and row 5 is Hostile. Four groups and the headings fill five rows, so A6 must be
    // missing.
    QCOMPARE(cells.value("A2").text, printableAscii());
    QCOMPARE(cells.value("A3").text, QString("0012345678905"));
    QCOMPARE(cells.value("A5").text, Hostile);
    QCOMPARE(cells.value("D3").text, QString("3"));
    QCOMPARE(cells.value("F3").text, QString("2026-12-03 10:00:00"));
    QVERIFY(!cells.contains("A6"));
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        // Column D below its heading is the one place for numbers, and a number cell carries no
        // type in XLSX. In the check below, || binds tighter than ?:, so quantities and empty
        // cells must have no type and all others must be text.
        const bool quantity = it.key().startsWith('D') && it.key() != "D1";
        // An empty text (a name without a catalogue) is a blank cell.
        QVERIFY2(quantity || it->text.isEmpty() ? it->type.isEmpty() : it->type == "inlineStr" || it->type == "s",
                 qPrintable(it.key() + ": " + it->text + " has the type \"" + it->type + '"'));
    }
}

void TestReportOutput::countReportPdfEndsWithTotals()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(countRows());
    const QStringList pages = pdfPages(produce("barcode count.rpt", ExportFormat::Pdf));
    QCOMPARE(pages.size(), 1);
    for (const char* text : {"Title of the run", "Quantity", "Last scanned", "Page 1 of 1", "2026-11-30 23:59:59"})
        QVERIFY2(pages[0].contains(text), text);
    // Text taken from a PDF keeps the gaps between columns as a varying number of spaces, hence "
    // +" in the patterns.
    QVERIFY(pages[0].contains(
        QRegularExpression("0012345678905 +EAN-13 +3 +2026-12-01 09:00:00 +2026-12-03 10:00:00 +ok")));
    // The total counts groups, so the number scanned in two symbologies counts twice: 4 groups
    // from 3 different texts, and 7 scans.
    QVERIFY(pages[0].contains(QRegularExpression("Distinct barcodes: 4 +Scans: 7")));

    // Past a page, the pages are numbered from the database's count of the groups.
    table.reset();
    // Adding the same 120 numbers twice gives 120 groups but 240 scans. A page count taken from
    // the scans would be too high and would print a wrong number after "of".
    table.addNumberedRows(120);
    table.addNumberedRows(120);
    const QStringList many = pdfPages(produce("barcode count.rpt", ExportFormat::Pdf));
    QCOMPARE(many.size(), 3);
    QVERIFY(many[2].contains("Page 3 of 3"));
    QVERIFY(many[2].contains(QRegularExpression("Distinct barcodes: 120 +Scans: 240")));
}

// The macro and the moc file need only the class declaration above, so member functions may be
// defined after them.
QTEST_MAIN(TestReportOutput)
#include "TestReportOutput.moc"

void TestReportOutput::aRefusedWriteIsNeverDone_data()
{
    // The format travels as an int and is cast back in the test, which spares declaring the enum
    // to the meta-type system.
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("room");
    for (const auto& [name, format] : {std::pair{"csv", ExportFormat::Csv}, std::pair{"xlsx", ExportFormat::Xlsx},
                                       std::pair{"pdf", ExportFormat::Pdf}}) {
        // With no room the first write fails. With 20000 bytes the failure comes after some output
        // was taken, when a writer might already consider its work done.
        QTest::addRow("%s, nothing taken", name) << int(format) << qint64(0);
        QTest::addRow("%s, cut off", name) << int(format) << qint64(20000);
    }
}

void TestReportOutput::aRefusedWriteIsNeverDone()
{
    QFETCH(int, format);
    QFETCH(qint64, room);
    const ReportContext context{loadDefinition(locateDefinition("barcode report.rpt")), "t", PrintedAt};
    const std::vector<Row> rows = manyRows();
    MemoryRows source(rows);
    FailingDevice device(room);
    // The writer must report the refusal by throwing. A normal return would tell the caller that
    // the output is complete.
    QVERIFY_THROWS_EXCEPTION(ReportError, write(ExportFormat(format), source, context, device));
}

void TestReportOutput::aFileCutShortNeverReplacesTheOldOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says"); // the system's reason, not "Unknown error"
    // Taken from the system instead of written out, because the wording of the error differs
    // between platforms and languages.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("csv") << "out.csv" << tooLarge;
    // For XLSX only the general message is checked, not the system's reason.
    QTest::newRow("xlsx") << "out.xlsx"
                          << "could not be written as XLSX";
    QTest::newRow("pdf") << "out.pdf" << tooLarge;
}

void TestReportOutput::aFileCutShortNeverReplacesTheOldOne()
{
    QFETCH(QString, file);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString path = folder.filePath(file);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the last good export");
    // Closing flushes the old content to disk, so it is complete before the limit applies and the
    // new export starts.
    old.close();
    const ReportContext context{loadDefinition(locateDefinition("barcode report.rpt")), "t", PrintedAt};
    const std::vector<Row> rows = manyRows();
    MemoryRows source(rows);
    {
        // 16384 bytes are far below the roughly 210000 that the rows need as CSV. The braces end
        // the limit before the files are examined, since it would affect every other file the
        // process writes.
        const FileSizeLimit nearlyFull(16 * 1024);
        // Stays empty if nothing is thrown, so a run that wrongly succeeds fails the check below.
        QString message;
        try {
            writeFile(source, context, path);
        } catch (const ReportError& error) {
            message = error.message();
        }
        QVERIFY2(message.contains(says), qPrintable(message));
    }
    // Opened again by its path, so a file that had taken the old one's place would be read here
    // and noticed.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the last good export"));
    // Hidden files are listed too, so a temporary file left by the failed export would show up
    // beside the old one.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
}

void TestReportOutput::pagesPrintTheReportClocksTime()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows(fixtureRows());
    QTemporaryDir folder;
    const QString pdf = folder.filePath("report.pdf");
    // The clock is shared by the whole process, and runReport offers no parameter for the time. It
    // is cleared straight after the run, before a failing check can leave the function with the
    // fixed time still set.
    setReportClock([] { return PrintedAt; });
    runReport({"barcode report.rpt", {}, Destination::File, {}, pdf});
    setReportClock({});
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = pdfPages(file.readAll()).value(0);
    // The page shows the time to the minute. The whole page text is given as the failure message,
    // so the time actually printed can be read there.
    QVERIFY2(page.contains("Printed 2026-12-18 09:30"), qPrintable(page));
}
