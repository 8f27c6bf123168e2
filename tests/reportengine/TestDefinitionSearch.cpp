/*
 * Checks how a report definition is found by name and loaded. The tests call locateDefinition and
 * loadDefinition directly and compare the path, the parsed fields or the text of the ReportError.
 * The lookup depends on two pieces of process-wide state: the report folder, set once before the
 * first test, and the working directory, which is saved and put back around each test. The
 * expected paths come from the environment variable SCANLET_SOURCE_DIR, so it has to be set for
 * the run.
 */
#include "reportengine/DefinitionSearch.h"
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportError.h"
#include "scanlet/ScanletReports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace reportengine;

class TestDefinitionSearch : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void init() { m_before = QDir::currentPath(); }
    // Runs after a failed test too, so a folder entered by one test cannot change what the next
    // one finds.
    void cleanup() { QDir::setCurrent(m_before); }
    void shippedDefinitionsLoad_data();
    void shippedDefinitionsLoad();
    void workingDirectoryComesFirst();
    void missingNameListsWhereItLooked();
    void nameWithFolderIsTakenAsItStands();
    void aDefinitionThatIsNoRegularFileIsRefused();

  private:
    QString m_before;
};

void TestDefinitionSearch::shippedDefinitionsLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("headings");
    // Formats travel as int, here and in the comparison, so the enum needs no registration with
    // the test library. An empty group means the definition does not group its rows.
    QTest::newRow("report") << "barcode report.rpt" << 3 << "Barcode type" << int(ExportFormat::Pdf) << true;
    QTest::newRow("export") << "barcode export.rpt" << 3 << "" << int(ExportFormat::Csv) << true;
    QTest::newRow("only") << "barcode only export.rpt" << 1 << "" << int(ExportFormat::Csv) << false;
}

void TestDefinitionSearch::shippedDefinitionsLoad()
{
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(QString, group);
    QFETCH(int, format);
    QFETCH(bool, headings);
    const QString path = locateDefinition(name);
    // Pins the folder as well as the name: a file of the same name in the working directory would
    // come first and fail here.
    QCOMPARE(QFileInfo(path).absolutePath(),
             QDir(qEnvironmentVariable("SCANLET_SOURCE_DIR")).filePath("share/reports"));
    const ReportDefinition definition = loadDefinition(path);
    QCOMPARE(definition.alias, QString("scanlet"));
    QCOMPARE(definition.table, QString("output.db"));
    QCOMPARE(definition.columns.size(), columns);
    QCOMPARE(definition.columns[0].field, QString("Barcode number"));
    QCOMPARE(definition.groupField, group);
    QCOMPARE(int(definition.exportFormat), format);
    QCOMPARE(definition.exportHeadings, headings);
}

void TestDefinitionSearch::workingDirectoryComesFirst()
{
    QTemporaryDir folder;
    QFile own(folder.filePath("barcode report.rpt"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    // The file is only located, not loaded, so its content does not matter.
    own.write("{}");
    own.close();
    QDir::setCurrent(folder.path());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QFileInfo(locateDefinition("barcode report.rpt")).canonicalFilePath(), QFileInfo(own).canonicalFilePath());
    QCOMPARE(definitionSearchPath().value(0), QDir::currentPath());
    // Names not in the working directory still come from the program's folder.
    QVERIFY(locateDefinition("barcode export.rpt").endsWith("share/reports/barcode export.rpt"));
}

void TestDefinitionSearch::missingNameListsWhereItLooked()
{
    try {
        locateDefinition("no such report.rpt");
        // QFAIL records the failure and returns; it throws nothing the handler below could catch.
        QFAIL("found a definition that does not exist");
    } catch (const ReportError& e) {
        QVERIFY(e.message().contains("\"no such report.rpt\" was not found"));
        for (const QString& folder : definitionSearchPath())
            QVERIFY2(e.message().contains(folder), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(ReportError, locateDefinition(""));
}

void TestDefinitionSearch::nameWithFolderIsTakenAsItStands()
{
    // A relative path is not looked for in the program's folder.
    QVERIFY_THROWS_EXCEPTION(ReportError, locateDefinition("./barcode report.rpt"));
    const QString full = QDir(qEnvironmentVariable("SCANLET_SOURCE_DIR")).filePath("share/reports/barcode report.rpt");
    QCOMPARE(locateDefinition(full), full);
}

// A FIFO in a definition's place would hang the report; it is refused, and says why.
void TestDefinitionSearch::aDefinitionThatIsNoRegularFileIsRefused()
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath("pipe.rpt");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait without
    // end.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    try {
        loadDefinition(fifo);
        QFAIL("read a FIFO as a report definition");
    } catch (const ReportError& error) {
        QVERIFY2(QString(error.what()).contains("a FIFO"), error.what());
    }
}

QTEST_GUILESS_MAIN(TestDefinitionSearch)
#include "TestDefinitionSearch.moc"
