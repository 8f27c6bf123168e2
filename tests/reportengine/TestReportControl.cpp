/*
 * Tests ReportControl through setPropertyByDispId, the numbered property interface a host writes
 * to. Writes to ids 3, 111, 13 and 24 store definition, title, formula and destination in
 * request(), while the signed 16-bit value 1 written to id 17 runs the report inside that same
 * call. Refused values and failed runs therefore both surface as exceptions from the write. Tests
 * that expect a run to get as far as the data reset a DatasetFixture table first and write id 17
 * last.
 */
#include "DatasetFixture.h"
#include "dataset/Sql.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportControl.h"
#include "reportengine/ReportError.h"

#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;

// Needed before PropertyValue can be a test data column or be fetched by QFETCH. The macro
// specialises a Qt template, so it stands at global scope and spells out the namespace.
Q_DECLARE_METATYPE(reportengine::PropertyValue)

class TestReportControl : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test calls this once before the first test, so the bare definition names written to id 3
    // below can be found.
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void refusedWrites_data();
    void refusedWrites();
    void writesAreKeptUntilTheNext();
    void failingRunsThrowTheEngineMessage_data();
    void failingRunsThrowTheEngineMessage();
    void noDefaultPrinterIsSaidSo();
    void runToFile();
    void runToPreviewOwnedByTheWindow();
};

void TestReportControl::refusedWrites_data()
{
    // One row is one refused write. The message column holds a fragment, since refusedWrites looks
    // for it anywhere in the text.
    QTest::addColumn<int>("dispId");
    QTest::addColumn<PropertyValue>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("file name as integer")
        << 3 << PropertyValue(std::uint32_t{1}) << "takes UTF-16 text, not an unsigned";
    QTest::newRow("title as 16-bit") << 111 << PropertyValue(std::int16_t{1})
                                     << "ReportTitle (dispatch id 111) takes UTF-16";
    QTest::newRow("formula as integer") << 13 << PropertyValue(std::uint32_t{0}) << "SelectionFormula";
    QTest::newRow("destination as text") << 24 << PropertyValue(std::u16string(u"0")) << "takes an unsigned 32-bit";
    // As an unsigned 32-bit value, 0 is a valid destination. This row shows that the type must
    // match exactly and that no conversion is tried.
    QTest::newRow("destination as 16-bit") << 24 << PropertyValue(std::int16_t{0}) << "takes an unsigned 32-bit";
    // Destinations 0 (preview), 1 (printer) and 2 (file) are used by the tests below, so 3 is the
    // first value past the range.
    QTest::newRow("destination out of range") << 24 << PropertyValue(std::uint32_t{3}) << "The destination 3 is not";
    QTest::newRow("action as unsigned") << 17 << PropertyValue(std::uint32_t{1}) << "takes a signed 16-bit";
    QTest::newRow("action other than 1") << 17 << PropertyValue(std::int16_t{0}) << "The action 0 is not supported";
    QTest::newRow("unknown id") << 4 << PropertyValue(std::int16_t{1}) << "no property with dispatch id 4";
}

void TestReportControl::refusedWrites()
{
    QFETCH(int, dispId);
    QFETCH(PropertyValue, value);
    QFETCH(QString, message);
    ReportControl control;
    try {
        control.setPropertyByDispId(dispId, value);
        QFAIL("the write was accepted");
    } catch (const std::runtime_error& e) {
        // The handler catches the base class on purpose: a host that knows only std::runtime_error
        // must still catch the refusal, while the cast proves that the object is a ReportError.
        QVERIFY(dynamic_cast<const ReportError*>(&e));
        QVERIFY2(QString(e.what()).contains(message), e.what());
    }
}

void TestReportControl::writesAreKeptUntilTheNext()
{
    ReportControl control;
    control.setPropertyByDispId(3, std::u16string(u"barcode report.rpt"));
    control.setPropertyByDispId(111, std::u16string(u"Bär"));
    control.setPropertyByDispId(24, std::uint32_t{2});
    control.setPropertyByDispId(13, std::u16string(u"{A} = 'b'"));
    // The second write to id 3 replaces the first name. Title, destination and formula, written in
    // between, must survive it.
    control.setPropertyByDispId(3, std::u16string(u"barcode only export.rpt"));
    QCOMPARE(control.request().definition, QString("barcode only export.rpt"));
    QCOMPARE(control.request().title, QString::fromUtf8("Bär"));
    QCOMPARE(control.request().destination, Destination::File);
    QCOMPARE(control.request().selectionFormula, QString("{A} = 'b'"));
}

void TestReportControl::failingRunsThrowTheEngineMessage_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<QString>("message");
    QTest::newRow("definition not found") << "missing.rpt"
                                          << "" << true << "\"missing.rpt\" was not found";
    QTest::newRow("bad formula") << "barcode report.rpt"
                                 << "{Barcode type} ~ 'x'" << true << "is not supported";
    // This run names a valid definition and an empty formula, so the table that reset(false)
    // leaves out is what makes it fail.
    QTest::newRow("database error: no table")
        << "barcode report.rpt"
        << "" << false << "cannot read the table \"output.db\" of alias \"scanlet\"";
}

void TestReportControl::failingRunsThrowTheEngineMessage()
{
    QFETCH(QString, definition);
    QFETCH(QString, formula);
    QFETCH(bool, withTable);
    QFETCH(QString, message);
    testsupport::DatasetFixture table;
    table.reset(withTable);
    ReportControl control;
    control.setPropertyByDispId(3, definition.toStdU16String());
    control.setPropertyByDispId(24, std::uint32_t{0});
    control.setPropertyByDispId(13, formula.toStdU16String());
    try {
        // The run starts inside this write, so definition, destination and formula have to be set
        // before it.
        control.setPropertyByDispId(17, std::int16_t{1});
        QFAIL("the run succeeded");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString(e.what()).contains(message), e.what());
    }
    // The destination was 0, a preview, so a null pointer here shows that a failed run leaves no
    // window behind.
    QVERIFY(!control.lastPreview());
}

void TestReportControl::noDefaultPrinterIsSaidSo()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("This machine has a default printer; the test would print on it.");
    testsupport::DatasetFixture table;
    table.reset();
    ReportControl control;
    control.setPropertyByDispId(3, std::u16string(u"barcode report.rpt"));
    control.setPropertyByDispId(24, std::uint32_t{1});
    // The first run checks the exception type. The macro does not hand over the exception, so a
    // second run follows to read its message.
    QVERIFY_THROWS_EXCEPTION(ReportError, control.setPropertyByDispId(17, std::int16_t{1}));
    try {
        control.setPropertyByDispId(17, std::int16_t{1});
    } catch (const ReportError& e) {
        QVERIFY2(e.message().contains("no default printer is set up"), qPrintable(e.message()));
    }
}

void TestReportControl::runToFile()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0042", "EAN-8", "t"}});
    QTemporaryDir folder;
    ReportControl control;
    control.setOutputFile(folder.filePath("b.csv"));
    control.setPropertyByDispId(3, std::u16string(u"barcode only export.rpt"));
    control.setPropertyByDispId(24, std::uint32_t{2});
    control.setPropertyByDispId(17, std::int16_t{1});
    QFile file(folder.filePath("b.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // This definition exports one column without headings. The leading zeros stay, and the row
    // ends in CR LF.
    QCOMPARE(file.readAll(), QByteArray("0042\r\n"));

    // Never onto the table the report reads, not even through a link.
    QVERIFY(QFile::link(table.tablePath(), folder.filePath("table.csv")));
    // The control keeps its definition and destination after a run, so a new output file and
    // another write to id 17 are enough to run again.
    control.setOutputFile(folder.filePath("table.csv"));
    try {
        control.setPropertyByDispId(17, std::int16_t{1});
        QFAIL("the run wrote over the table");
    } catch (const ReportError& e) {
        QVERIFY2(e.message().contains("it is a symbolic link to the table of the alias \"scanlet\""),
                 qPrintable(e.message()));
    }
    QCOMPARE(table.rows(), (QList<QStringList>{{"0042", "EAN-8", "t"}}));
}

void TestReportControl::runToPreviewOwnedByTheWindow()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0042", "EAN-8", "t"}});
    // Declared before the control, so the control is destroyed first and the window, as parent,
    // deletes the previews still open.
    QWidget window;
    ReportControl control(&window);
    control.setPropertyByDispId(3, std::u16string(u"barcode report.rpt"));
    control.setPropertyByDispId(111, std::u16string(u"My title"));
    control.setPropertyByDispId(24, std::uint32_t{0});
    control.setPropertyByDispId(17, std::int16_t{1});
    // A QPointer turns null when its object is deleted, which the last check relies on.
    QPointer<PreviewWindow> preview = control.lastPreview();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    // A child widget would normally be drawn inside its parent. The preview must be a top-level
    // window although it has one.
    QVERIFY(preview->isWindow());
    QCOMPARE(preview->parentWidget(), &window);
    QVERIFY(preview->windowTitle().startsWith("My title"));
    // A second run opens a second window; closing one deletes it.
    control.setPropertyByDispId(17, std::int16_t{1});
    QVERIFY(control.lastPreview() != preview);
    preview->close();
    // The deletion may come only once the event loop runs, so the check is repeated until a
    // timeout.
    QTRY_VERIFY(!preview);
}

QTEST_MAIN(TestReportControl)
#include "TestReportControl.moc"
