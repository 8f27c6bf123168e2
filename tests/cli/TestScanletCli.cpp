// scanlet-cli against the virtual scanner: what it prints, what it writes, what the scanner's
// state shows afterwards, and the exit status of each kind of failure.
#include "CliRun.h"
#include "scanlet/version.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{

using testsupport::cli;
using Run = testsupport::CliRun;

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

} // namespace

class TestScanletCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

  private slots:
    void downloadWritesCsvAndNeverErases()
    {
        const QString memory = writeFile(m_dir, "memory.txt",
                                         "2 2026-12-01T08:30:00 4006381333931\n"
                                         "4 2007-12-25T09:05:03 A,\"B\"\n"
                                         "65 2000-01-01T00:00:00 caf\\xe9\n");
        VirtualScanner scanner({"--no-pacing", "--memory", memory});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        const QByteArray expected = "\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n"
                                    "\"4006381333931\",\"EAN-13\",\"2026-12-01 08:30:00\"\r\n"
                                    "\"A,\"\"B\"\"\",\"Code 39\",\"2007-12-25 09:05:03\"\r\n"
                                    "\"caf\xc3\xa9\",\"Other\",\"2000-01-01 00:00:00\"\r\n";

        const Run toStdout = cli({"--port", "COM1", "download"}, scanner.devicePath());
        QCOMPARE(toStdout.status, 0);
        QCOMPARE(toStdout.out, expected);

        const QString csv = m_dir.filePath("out.csv");
        const Run toFile = cli({"--port", "COM1", "download", "--csv", csv}, scanner.devicePath());
        QCOMPARE(toFile.status, 0);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QCOMPARE(scanner.state().barcodes.size(), 3);
        QCOMPARE(scanner.state().number("erases"), 0);

        // A device path works as the port too.
        QCOMPARE(cli({"--port", scanner.devicePath(), "download"}).out, expected);
    }

    void eraseAndClock()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "4"});
        QVERIFY(scanner.start());

        const Run info = cli({"--port", "COM1", "info"}, scanner.devicePath());
        QCOMPARE(info.status, 0);
        QVERIFY(info.out.contains("Device ID: 00 0A 1B 2C 3D 4E 5F 60"));
        QVERIFY(info.out.contains("Software version: SIM01.00"));
        QVERIFY(info.out.contains("Barcodes: 4"));

        QCOMPARE(cli({"--port", "COM1", "erase"}, scanner.devicePath()).status, 0);
        QCOMPARE(scanner.state().number("erases"), 1);
        QVERIFY(scanner.state().barcodes.isEmpty());
        QCOMPARE(cli({"--port", "COM1", "download"}, scanner.devicePath()).out,
                 QByteArray("\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n"));

        QCOMPARE(cli({"--port", "COM1", "set-time", "2031-02-03T04:05:06"}, scanner.devicePath()).status, 0);
        const QDateTime wanted(QDate(2031, 2, 3), QTime(4, 5, 6));
        QVERIFY(qAbs(QDateTime::fromString(scanner.state().value("clock"), Qt::ISODate).secsTo(wanted)) <= 2);
        QCOMPARE(scanner.state().number("clock-sets"), 1);
        QCOMPARE(scanner.state().number("power-downs"), 1);

        const Run read = cli({"--port", "COM1", "get-time"}, scanner.devicePath());
        QCOMPARE(read.status, 0);
        const QDateTime shown = QDateTime::fromString(QString::fromLatin1(read.out.trimmed()), Qt::ISODate);
        QVERIFY2(qAbs(shown.secsTo(wanted)) <= 2, read.out.constData());

        QCOMPARE(cli({"--port", "COM1", "set-time"}, scanner.devicePath()).status, 0);
        QVERIFY(qAbs(QDateTime::fromString(scanner.state().value("clock"), Qt::ISODate)
                         .secsTo(QDateTime::currentDateTime())) <= 2);
    }

    void failuresHaveTheirOwnExitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onCom1"); // whether COM1 maps to the scanner
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{"--port", "COM1"} << false << QStringList{} << 2 << "no command";
        QTest::newRow("no port") << QStringList{"info"} << false << QStringList{} << 2 << "--port";
        QTest::newRow("unknown command") << QStringList{"--port", "COM1", "fly"} << false << QStringList{} << 2
                                         << "fly";
        QTest::newRow("COM17") << QStringList{"--port", "COM17", "info"} << false << QStringList{} << 2 << "COM17";
        QTest::newRow("bad time") << QStringList{"--port", "COM1", "set-time", "yesterday"} << false << QStringList{}
                                  << 2 << "yesterday";
        QTest::newRow("nothing on COM16")
            << QStringList{"--port", "COM16", "info"} << false << QStringList{} << 3 << "SCANLET_COM16";
        QTest::newRow("missing device") << QStringList{"--port", "/dev/scanlet-none", "info"} << false << QStringList{}
                                        << 3 << "/dev/scanlet-none";
        QTest::newRow("answer stops") << QStringList{"--port", "COM1", "download"} << true
                                      << QStringList{"truncate:upload:20"} << 4 << "stopped";
        QTest::newRow("refused") << QStringList{"--port", "COM1", "erase"} << true << QStringList{"nak:clear"} << 5
                                 << "NAK";
        QTest::newRow("corrupt") << QStringList{"--port", "COM1", "get-time"} << true << QStringList{"crc:get-time"}
                                 << 5 << "CRC";
        QTest::newRow("erase to standard output")
            << QStringList{"--port", "COM1", "download", "--erase"} << true << QStringList{} << 2 << "--erase needs";
        QTest::newRow("duplicates without a table") << QStringList{"--port", "COM1", "download", "--duplicates", "skip"}
                                                    << true << QStringList{} << 2 << "--into";
        QTest::newRow("duplicates neither")
            << QStringList{"--port", "COM1", "download", "--into", "scanlet", "--duplicates", "some"} << true
            << QStringList{} << 2 << "keep or skip";
        QTest::newRow("a folder for download") << QStringList{"--port", "COM1", "download", "--csv-dir", "/tmp"} << true
                                               << QStringList{} << 2 << "--csv-dir";
        QTest::newRow("watch storing nothing")
            << QStringList{"--port", "COM1", "watch"} << true << QStringList{} << 2 << "--into or --csv-dir";
        QTest::newRow("unwritable CSV") << QStringList{"--port", "COM1", "download", "--csv",
                                                       "/nonexistent/dir/out.csv"}
                                        << true << QStringList{} << 7 << "/nonexistent/dir/out.csv";
    }
    void failuresHaveTheirOwnExitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, onCom1);
        QFETCH(QStringList, faults);
        QFETCH(int, status);
        QFETCH(QString, message);
        QStringList simArgs{"--no-pacing", "--generate", "2"};
        for (const QString& fault : faults)
            simArgs << "--fault" << fault;
        VirtualScanner scanner(simArgs);
        QVERIFY(scanner.start());
        const Run run = cli(args, onCom1 ? scanner.devicePath() : QString());
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(scanner.state().barcodes.size(), 2);
    }

    void helpAndVersion()
    {
        const Run help = cli({"--help"});
        QCOMPARE(help.status, 0);
        for (const char* word : {"doctor", "info", "download", "--csv", "--into", "--duplicates", "--erase", "watch",
                                 "--csv-dir", "erase", "get-time", "set-time", "Exit status", "12 stopped"})
            QVERIFY2(help.out.contains(word), word);
        QCOMPARE(cli({"--version"}).out.trimmed(), QByteArray("scanlet-cli " SCANLET_VERSION));
    }
};

QTEST_GUILESS_MAIN(TestScanletCli)
#include "TestScanletCli.moc"
