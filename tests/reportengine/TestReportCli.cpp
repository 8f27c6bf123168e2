#include "DatasetFixture.h"
#include "dataset/Sql.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestReportCli : public QObject
{
    Q_OBJECT
  private slots:
    void writesTheFileNamed();
    void failsWithTheEngineMessage_data();
    void failsWithTheEngineMessage();
    void versionAndHelp();
    void specialFilesAreWrittenWhereTheyStand();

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
    QCOMPARE(out.readAll(), QByteArray("Barcode number,Barcode type,Timestamp\r\n0042,EAN-8,t1\r\n"));
}

void TestReportCli::failsWithTheEngineMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no definition") << QStringList{} << 2 << "name one report definition";
    QTest::newRow("unknown definition") << QStringList{"nothing.rpt"} << 1 << "\"nothing.rpt\" was not found";
    QTest::newRow("an extension of no format")
        << QStringList{"barcode export.rpt", "--to", "x.docx"} << 2 << "the extension .docx names no format";
    QTest::newRow("unwritable file") << QStringList{"barcode export.rpt", "--to", "/nonexistent/folder/x.csv"} << 1
                                     << "cannot write";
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
    QVERIFY(!QFile::exists("x.docx"));
}

void TestReportCli::versionAndHelp()
{
    const Result version = run({"--version"});
    QCOMPARE(version.code, 0);
    QVERIFY2(version.out.contains(QRegularExpression("scanlet-report \\d+\\.\\d+\\.\\d+")), qPrintable(version.out));
    const Result help = run({"--help"});
    QVERIFY(help.out.contains("--to <FILE>"));
    QVERIFY(help.out.contains("share/reports"));
}

// Standard output is written as it stands; a full device fails clearly and stays a device
// (as root, renaming a report over /dev/full once replaced the device with a regular file).
void TestReportCli::specialFilesAreWrittenWhereTheyStand()
{
    testsupport::DatasetFixture table;
    table.reset();
    table.addRows({{"0042", "EAN-8", "t1"}});
    for (const char* name : {"-", "/dev/stdout"}) {
        const Result result = run({"barcode export.rpt", "--to", name});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, QString("Barcode number,Barcode type,Timestamp\r\n0042,EAN-8,t1\r\n"));
    }
    const Result pdf = run({"barcode report.rpt", "--to", "-"});
    QCOMPARE(pdf.code, 0);
    QVERIFY(pdf.out.startsWith("%PDF-"));
    const Result full = run({"barcode export.rpt", "--to", "/dev/full"});
    QCOMPARE(full.code, 1);
    QVERIFY2(full.err.contains("No space left on device"), qPrintable(full.err));
    QVERIFY(QFileInfo::exists("/dev/full") && !QFileInfo("/dev/full").isFile());
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "TestReportCli.moc"
