/*
 * Runs the scanlet-report program as a separate process and checks its exit code, its output and
 * the files it writes. Each test that needs data first fills the table through a DatasetFixture,
 * then starts the program with its arguments and reads the result back from a temporary folder.
 * The program is looked up below SCANLET_BINARY_DIR, so that variable must be set and the program
 * built before the tests run.
 */
#include "DatasetFixture.h"
#include "dataset/Sql.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestReportCli : public QObject
{
    Q_OBJECT
  private slots:
    void writesTheFileNamed();
    void selectsRows_data();
    void selectsRows();
    void countReportToItsXlsx();
    void failsWithTheEngineMessage_data();
    void failsWithTheEngineMessage();
    void versionAndHelp();

  private:
    struct Result {
        int code;
        QString out;
        QString err;
    };
    Result run(const QStringList& arguments)
    {
        QProcess process;
        process.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tools/scanlet-report/scanlet-report", arguments);
        // False both when the program cannot start and when it takes over 30 seconds. The code -1
        // then differs from the 0, 1 and 2 the tests expect, so the caller's comparison fails.
        if (!process.waitForFinished(30000))
            return {-1, {}, "did not finish"};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

void TestReportCli::writesTheFileNamed()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0042", "EAN-8", "t1"}});
    QTemporaryDir folder;
    const Result result = run({"barcode export.rpt", "--title", "T", "--to", folder.filePath("out.csv")});
    QCOMPARE(result.code, 0);
    QFile out(folder.filePath("out.csv"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The barcode keeps its leading zeros: it is handled as text, not as a number.
    QCOMPARE(out.readAll(), QByteArray("Barcode number,Barcode type,Timestamp\r\n0042,EAN-8,t1\r\n"));
}

void TestReportCli::selectsRows_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QByteArray>("csv"); // of the barcode-only export
    // The upper bound is the next day and is left out, so times late on the first day still count
    // while 0003, on the second, does not.
    QTest::newRow("a day") << "{Timestamp} >= '2026-12-01' and {Timestamp} < '2026-12-02'"
                           << QByteArray("0001\r\n0002\r\n");
    // The time may be cut short: 13:00:00 sorts after 12:00, which lets 0002 in. 0003 is late
    // enough but has another type.
    QTest::newRow("a type from a time on")
        << "{Timestamp} >= '2026-12-01 12:00' and {Barcode type} = 'EAN-13'" << QByteArray("0002\r\n0004\r\n");
    QTest::newRow("all but a type") << "{Barcode type} <> 'EAN-13'" << QByteArray("0001\r\n0003\r\n");
    // A doubled quote inside the quoted text stands for one quote. The whole is a single text, x'
    // or '1'='1, which equals no barcode type, so no row is selected.
    QTest::newRow("a quote is data") << "{Barcode type} = 'x'' or ''1''=''1'" << QByteArray();
}

void TestReportCli::selectsRows()
{
    QFETCH(QString, formula);
    QFETCH(QByteArray, csv);
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0001", "Code 39", "2026-12-01 09:00:00"},
                   {"0002", "EAN-13", "2026-12-01 13:00:00"},
                   {"0003", "UPC-A", "2026-12-02 09:00:00"},
                   {"0004", "EAN-13", "2026-12-03 09:00:00"}});
    QTemporaryDir folder;
    const Result result = run({"barcode only export.rpt", "--select", formula, "--to", folder.filePath("out.csv")});
    QCOMPARE(result.code, 0);
    QFile out(folder.filePath("out.csv"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), csv);
    // The selection narrows only what is exported; the table keeps its four rows.
    QCOMPARE(table.rows().size(), 4);
}

// The count report's own file, in its own format, in the working directory.
void TestReportCli::countReportToItsXlsx()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0042", "EAN-8", "t1"}, {"0042", "EAN-8", "t2"}});
    QTemporaryDir folder;
    QProcess process;
    // Started by hand instead of through run, because without --to the file lands in the working
    // directory, which must be a temporary one.
    process.setWorkingDirectory(folder.path());
    process.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tools/scanlet-report/scanlet-report",
                  {"barcode count.rpt"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QFile xlsx(folder.filePath("barcode count.xlsx"));
    QVERIFY(xlsx.open(QIODevice::ReadOnly));
    // An XLSX file is a ZIP archive, and those begin with the letters PK.
    QVERIFY(xlsx.read(2) == "PK");
}

void TestReportCli::failsWithTheEngineMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Exit code 2 stands for a command line that makes no sense, 1 for a run that was started and
    // failed.
    QTest::newRow("no definition") << QStringList{} << 2 << "name one report definition";
    QTest::newRow("unknown definition") << QStringList{"nothing.rpt"} << 1 << "\"nothing.rpt\" was not found";
    QTest::newRow("an extension of no format")
        << QStringList{"barcode export.rpt", "--to", "x.docx"} << 2 << "the extension .docx names no format";
    QTest::newRow("unwritable file") << QStringList{"barcode export.rpt", "--to", "/nonexistent/folder/x.csv"} << 1
                                     << "cannot write";
    // Characters count from 1: the field takes 11, then come a space, the two of the operator and
    // another space, so 2026 starts at 16.
    QTest::newRow("formula that does not parse")
        << QStringList{"barcode export.rpt", "--select", "{Timestamp} >= 2026", "--to", "x.csv"} << 1
        << "at character 16 it needs a quoted text";
    QTest::newRow("formula in SQL") << QStringList{"barcode export.rpt", "--select", "1=1; DROP TABLE output"} << 1
                                    << "at character 1 it needs a field name in braces";
    QTest::newRow("formula on a missing field")
        << QStringList{"barcode export.rpt", "--select", "{Price} > '1'", "--to", "x.csv"} << 1
        << "no field \"Price\" (named by the selection formula)";
}

void TestReportCli::failsWithTheEngineMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    testsupport::DatasetFixture table;
    table.reset();
    const Result result = run(arguments);
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // A refused extension must leave no file behind. The program inherits this process's working
    // directory, so the relative name means the same file to both.
    QVERIFY(!QFile::exists("x.docx"));
}

void TestReportCli::versionAndHelp()
{
    const Result version = run({"--version"});
    QCOMPARE(version.code, 0);
    QVERIFY2(version.out.contains(QRegularExpression("scanlet-report \\d+\\.\\d+\\.\\d+")), qPrintable(version.out));
    const Result help = run({"--help"});
    QVERIFY(help.out.contains("--to <FILE>"));
    QVERIFY(help.out.contains("--select <FORMULA>"));
    QVERIFY(help.out.contains("share/reports"));
    // The help shows three examples of a selection, each on its own line and starting with a field
    // in braces.
    QCOMPARE(help.out.count(QRegularExpression("\n  --select \"\\{")), 3);
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "TestReportCli.moc"
