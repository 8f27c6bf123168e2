// scanlet-cli against the virtual scanner: what it prints, what it writes, what the scanner's
// state shows afterwards, and the exit status of each kind of failure.
#include "CliRun.h"
#include "scanlet/version.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

using testsupport::cli;
using Run = testsupport::CliRun;

// The path comes back whether or not the open worked; the callers hand it to --memory and then
// check scanner.start(). The QFile closes as the function returns, so the text is flushed before a
// simulator is pointed at it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

} // namespace

// Each slot that needs a scanner starts its own, so counters such as erases begin at zero and no
// slot leans on what another did to a device. A slot runs the program through cli(), whose second
// argument is the device COM1 stands for, and then compares two sides: what the program said
// (status, out, err) and what scanner.state() holds afterwards. m_dir is shared by the slots, so
// the file names they put in it have to differ.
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
        // Every field is quoted and rows end in CR LF. A,"B" has its inner quotes doubled. The
        // escape \xe9 in the memory file stands for the single byte E9, which is written as the
        // two UTF-8 bytes C3 A9. Code 65 gets the catch-all type Other.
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
        // Two downloads have run by now, one to standard output and one to a file, and neither may
        // have cost the scanner a barcode.
        QCOMPARE(scanner.state().barcodes.size(), 3);
        QCOMPARE(scanner.state().number("erases"), 0);

        // A device path works as the port too.
        QCOMPARE(cli({"--port", scanner.devicePath(), "download"}).out, expected);
    }

    // Scripts get the barcodes exactly as scanned; --spreadsheet-safe is for a person who opens the
    // file in a spreadsheet, which would run =... as a formula.
    void formulasStayExactUnlessAsked()
    {
        // Two different leading characters that a spreadsheet takes for a formula, = and -. The
        // first barcode also holds quotes, so prefixing and quote doubling are checked together.
        const QString memory = writeFile(m_dir, "formulas.txt",
                                         "4 2026-12-01T08:30:00 =HYPERLINK(\"http://x\")\n"
                                         "4 2026-12-01T08:31:00 -5\n");
        VirtualScanner scanner({"--no-pacing", "--memory", memory});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        const Run exact = cli({"--port", "COM1", "download"}, scanner.devicePath());
        // The needles start with the line feed of the row before and the opening quote, so they
        // match at the start of a field and nowhere else. A field that had been given an
        // apostrophe would not match here.
        QVERIFY2(exact.out.contains("\n\"=HYPERLINK(\"\"http://x\"\")\",") && exact.out.contains("\n\"-5\","),
                 exact.out.constData());
        // The apostrophe goes inside the quotes, as the first character of the field: -5 becomes
        // "'-5".
        const Run safe = cli({"--port", "COM1", "download", "--spreadsheet-safe"}, scanner.devicePath());
        QVERIFY2(safe.out.contains("\n\"'=HYPERLINK(\"\"http://x\"\")\",") && safe.out.contains("\n\"'-5\","),
                 safe.out.constData());
        // An option the command has no use for is a usage error, not something silently ignored.
        QCOMPARE(cli({"--port", "COM1", "erase", "--spreadsheet-safe"}, scanner.devicePath()).status, 2);
    }

    // Standard output, a FIFO and a device are written where they stand, never renamed over;
    // a device that refuses the bytes fails the download, and none of them proves a kept CSV.
    void specialOutputFiles()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "2"});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        // The plain download is the reference for the outputs below, which must carry the same
        // bytes.
        const QByteArray csv = cli({"--port", "COM1", "download"}, scanner.devicePath()).out;
        QVERIFY(csv.startsWith("\"Barcode number\""));

        for (const char* name : {"/dev/stdout", "-"}) {
            const Run run = cli({"--port", "COM1", "download", "--csv", name}, scanner.devicePath());
            QCOMPARE(run.status, 0);
            QCOMPARE(run.out, csv); // what is said about it goes to standard error
            // With the CSV on standard output the summary has to move to standard error, or a
            // script would read it as a row. With a regular file it stays on standard output, as
            // wrongClocks checks.
            QVERIFY2(run.err.contains("Wrote 2 barcodes to"), qPrintable(run.err));
        }

        const QString fifo = m_dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reader has to be there first: opening a FIFO for writing waits until someone has it
        // open for reading.
        QProcess reader;
        reader.start("cat", {fifo});
        QVERIFY(reader.waitForStarted());
        QCOMPARE(cli({"--port", "COM1", "download", "--csv", fifo}, scanner.devicePath()).status, 0);
        // cat ends when the writer closes the pipe. Had the program renamed a finished file over
        // the FIFO, cat would still be waiting for a writer and this would time out.
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.readAllStandardOutput(), csv);
        QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));

        // /dev/full can be opened like an ordinary device, but each write to it fails with ENOSPC.
        // The failure therefore comes from writing, not from opening, and must still reach the
        // exit status.
        const Run full = cli({"--port", "COM1", "download", "--csv", "/dev/full"}, scanner.devicePath());
        QCOMPARE(full.status, 7);
        QVERIFY2(full.err.contains("/dev/full") && full.err.contains("No space left"), qPrintable(full.err));
        QVERIFY(QFileInfo("/dev/full").exists() && !QFileInfo("/dev/full").isFile());

        // By now the FIFO has no reader, so opening it for writing would hang. Status 2 has to
        // come from looking at the kind of file before it is opened.
        for (const QString& name : {QString("/dev/stdout"), QString("/dev/null"), fifo}) {
            const Run erase = cli({"--port", "COM1", "download", "--csv", name, "--erase"}, scanner.devicePath());
            QCOMPARE(erase.status, 2);
            QVERIFY2(erase.err.contains("--erase needs"), qPrintable(erase.err));
        }
        QCOMPARE(scanner.state().number("erases"), 0);
    }

    void eraseAndClock()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "4"});
        QVERIFY(scanner.start());

        // info goes first because it expects all four barcodes; the erase below empties the
        // scanner for the rest of the slot.
        const Run info = cli({"--port", "COM1", "info"}, scanner.devicePath());
        QCOMPARE(info.status, 0);
        QVERIFY(info.out.contains("Device ID: 00 0A 1B 2C 3D 4E 5F 60"));
        QVERIFY(info.out.contains("Software version: SIM01.00"));
        QVERIFY(info.out.contains("Barcodes: 4"));

        QCOMPARE(cli({"--port", "COM1", "erase"}, scanner.devicePath()).status, 0);
        QCOMPARE(scanner.state().number("erases"), 1);
        QVERIFY(scanner.state().barcodes.isEmpty());
        // An empty memory is a success with the header alone, so a script gets a well-formed CSV
        // in either case.
        QCOMPARE(cli({"--port", "COM1", "download"}, scanner.devicePath()).out,
                 QByteArray("\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n"));

        QCOMPARE(cli({"--port", "COM1", "set-time", "2031-02-03T04:05:06"}, scanner.devicePath()).status, 0);
        const QDateTime wanted(QDate(2031, 2, 3), QTime(4, 5, 6));
        // The simulated clock runs on between setting and reading, hence two seconds of tolerance
        // instead of equality.
        QVERIFY(qAbs(QDateTime::fromString(scanner.state().value("clock"), Qt::ISODate).secsTo(wanted)) <= 2);
        QCOMPARE(scanner.state().number("clock-sets"), 1);
        // info, erase and download have already used this scanner, so a total of one means that
        // they and set-time together powered it down a single time.
        QCOMPARE(scanner.state().number("power-downs"), 1);

        const Run read = cli({"--port", "COM1", "get-time"}, scanner.devicePath());
        QCOMPARE(read.status, 0);
        const QDateTime shown = QDateTime::fromString(QString::fromLatin1(read.out.trimmed()), Qt::ISODate);
        QVERIFY2(qAbs(shown.secsTo(wanted)) <= 2, read.out.constData());

        // Without an argument set-time takes the computer's local time.
        QCOMPARE(cli({"--port", "COM1", "set-time"}, scanner.devicePath()).status, 0);
        QVERIFY(qAbs(QDateTime::fromString(scanner.state().value("clock"), Qt::ISODate)
                         .secsTo(QDateTime::currentDateTime())) <= 2);
    }

    // A scanner whose clock went wrong: its barcodes keep their rows with the stamp marked and
    // counted, its clock is no answer to get-time, and set-time gives it no year it cannot hold.
    void wrongClocks()
    {
        // The second row has month 13, day 0, hour 25, minute 61 and second 62. The simulator
        // passes such fields on as they stand, and the row must show them behind the word invalid
        // instead of being dropped or rolled over into a real date.
        const QString memory = writeFile(m_dir, "wrong.txt",
                                         "2 2026-12-01T08:30:00 4006381333931\n"
                                         "2 2026-13-00T25:61:62 4006381333948\n");
        VirtualScanner scanner({"--no-pacing", "--memory", memory, "--clock", "2026-13-40T25:61:62"});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        const Run toStdout = cli({"--port", "COM1", "download"}, scanner.devicePath());
        QCOMPARE(toStdout.status, 0);
        QVERIFY2(toStdout.out.endsWith("\"4006381333948\",\"EAN-13\",\"invalid 2026-13-00 25:61:62\"\r\n"),
                 toStdout.out.constData());
        // The count goes where the summary goes: to standard error while the CSV is on standard
        // output, and to standard output once --csv names a file.
        QVERIFY2(toStdout.err.contains("1 of the 2 barcodes have no valid time stamp"), qPrintable(toStdout.err));
        const Run toFile =
            cli({"--port", "COM1", "download", "--csv", m_dir.filePath("wrong.csv")}, scanner.devicePath());
        QCOMPARE(toFile.status, 0);
        QVERIFY2(toFile.out.contains("1 of the 2 barcodes have no valid time stamp"), toFile.out.constData());

        const Run read = cli({"--port", "COM1", "get-time"}, scanner.devicePath());
        QCOMPARE(read.status, 5);
        // Nothing on standard output, so a script that captures the time cannot take the bad one
        // for an answer.
        QVERIFY(read.out.isEmpty());
        QVERIFY2(read.err.contains("holds no valid time: 2026-13-40T25:61:62"), qPrintable(read.err));

        // One year just past the range, one just before it, and 2126, which would turn into 2026
        // if its last two digits were all that was kept.
        for (const char* year : {"2064-01-01T00:00:00", "2126-01-01T00:00:00", "1999-12-31T23:59:59"}) {
            const Run set = cli({"--port", "COM1", "set-time", year}, scanner.devicePath());
            QCOMPARE(set.status, 2);
            QVERIFY2(set.err.contains("2000 to 2063"), qPrintable(set.err));
        }
        // The refusals happen before the scanner is told anything. The last year of the range, set
        // next, is accepted and gives get-time a valid clock again.
        QCOMPARE(scanner.state().number("clock-sets"), 0);
        QCOMPARE(cli({"--port", "COM1", "set-time", "2063-12-31T23:59:59"}, scanner.devicePath()).status, 0);
        QCOMPARE(cli({"--port", "COM1", "get-time"}, scanner.devicePath()).status, 0);
    }

    // Qt Test runs this once and then calls the slot of the same name for each row. The values of
    // a row must follow the column order and have the column's exact type; a plain string literal
    // is stored as a QString.
    void failuresHaveTheirOwnExitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onCom1"); // whether COM1 maps to the scanner
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Rows with onCom1 false show that a wrong command line is found without any scanner
        // behind COM1.
        QTest::newRow("no command") << QStringList{"--port", "COM1"} << false << QStringList{} << 2 << "no command";
        QTest::newRow("no port") << QStringList{"info"} << false << QStringList{} << 2 << "--port";
        QTest::newRow("unknown command") << QStringList{"--port", "COM1", "fly"} << false << QStringList{} << 2
                                         << "fly";
        // COM16 is the last name there is. COM17 is therefore a usage error, 2, while COM16 below
        // is a good name with no device behind it, 3, and the message names the variable that
        // would map it.
        QTest::newRow("COM17") << QStringList{"--port", "COM17", "info"} << false << QStringList{} << 2 << "COM17";
        QTest::newRow("bad time") << QStringList{"--port", "COM1", "set-time", "yesterday"} << false << QStringList{}
                                  << 2 << "yesterday";
        QTest::newRow("nothing on COM16")
            << QStringList{"--port", "COM16", "info"} << false << QStringList{} << 3 << "SCANLET_COM16";
        QTest::newRow("missing device") << QStringList{"--port", "/dev/scanlet-none", "info"} << false << QStringList{}
                                        << 3 << "/dev/scanlet-none";
        // The answer breaks off after 20 bytes, just inside the first barcode. Bytes that stop
        // coming give 4; an answer that arrives but refuses or is corrupt gives 5, as in the next
        // two rows.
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
        // The bad value is reported before any table is opened, so the row needs no database.
        QTest::newRow("duplicates neither")
            << QStringList{"--port", "COM1", "download", "--into", "scanlet", "--duplicates", "some"} << true
            << QStringList{} << 2 << "keep or skip";
        QTest::newRow("a folder for download") << QStringList{"--port", "COM1", "download", "--csv-dir", "/tmp"} << true
                                               << QStringList{} << 2 << "--csv-dir";
        QTest::newRow("watch storing nothing")
            << QStringList{"--port", "COM1", "watch"} << true << QStringList{} << 2 << "--into or --csv-dir";
        // The scanner answers and the command line is right, so 7 is left for output that cannot
        // be written.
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
        // An empty path leaves COM1 without a device.
        const Run run = cli(args, onCom1 ? scanner.devicePath() : QString());
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // No half CSV: the row whose answer stops midway must not have printed what had arrived.
        // The barcode count below shows that the refused erases left the memory as it was.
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
        // The two literals are joined by the compiler, so SCANLET_VERSION has to be a string
        // literal.
        QCOMPARE(cli({"--version"}).out.trimmed(), QByteArray("scanlet-cli " SCANLET_VERSION));
    }
};

// Needs no display, since it creates a QCoreApplication. The .moc include after it is required
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestScanletCli)
#include "TestScanletCli.moc"
