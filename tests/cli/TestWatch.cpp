// scanlet-cli watch against virtual scanners: a device that is not there yet, appears, leaves and
// is followed by another; a scanner put into a cradle already there; a line fault during a
// docking; a port held by another program; a cradle unplugged; and SIGINT and SIGTERM.
#include "CliRun.h"
#include "TempBarcodeStore.h"

#include "csp2/Context.h"
#include "csp2/csp2.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace testsupport;

namespace
{

// What the watcher logs: one line a docking on standard output, its notes on standard error.
class Watcher
{
  public:
    Watcher(const QStringList& args, const QString& com1)
        : Watcher(QStringList{"--port", "COM1", "watch"} + args,
                  cliEnvironment(com1, qEnvironmentVariable("XDG_CONFIG_HOME")))
    {
    }
    Watcher(const QStringList& commandLine, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(cliProgram(), commandLine);
        m_process.waitForStarted();
    }
    ~Watcher()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits up to ms for the count-th docking line; its text, or empty.
    QString docking(int count, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (lines().size() < count && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(50);
        return lines().value(count - 1);
    }
    QStringList lines()
    {
        m_out += m_process.readAllStandardOutput();
        return QString::fromLocal8Bit(m_out).split('\n', Qt::SkipEmptyParts);
    }
    bool noted(const QString& text, int ms)
    {
        QDeadlineTimer deadline(ms);
        do {
            m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
            if (m_err.contains(text))
                return true;
        } while (m_process.waitForReadyRead(50) || !deadline.hasExpired());
        return m_err.contains(text);
    }
    // Sends the signal; the exit status, or -1 if it did not end within ms.
    int stop(int signal, int ms = 5000)
    {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_process.exitCode();
    }
    QString notes() const { return m_err; }

  private:
    QProcess m_process;
    QByteArray m_out;
    QString m_err;
};

// Within this a scanner that starts to answer is downloaded: noticed within 3 s, and a
// download from a virtual scanner without pacing takes a fraction of a second.
constexpr int kDockingMs = 4000;

} // namespace

class TestWatch : public QObject
{
    Q_OBJECT

  private slots:
    void aDeviceThatComesGoesAndIsFollowedByOthers()
    {
        TempBarcodeStore store;
        QTemporaryDir dir;
        const QString cradle = dir.filePath("ttyCradle"); // the device's name, not there yet
        Watcher watcher({"--into", "scanlet", "--erase"}, cradle);
        QVERIFY(watcher.noted("waiting for COM1", 3000));

        auto first = std::make_unique<VirtualScanner>(
            QStringList{"--no-pacing", "--generate", "3", "--device-id", "0000000000000A01"});
        QVERIFY(first->start());
        QVERIFY(QFile::link(first->devicePath(), cradle));
        QElapsedTimer clock;
        clock.start();
        const QString line = watcher.docking(1, kDockingMs);
        QVERIFY2(line.contains("COM1 device 0000000000000A01: 3 barcodes, stored 3 in \"scanlet\""), qPrintable(line));
        QVERIFY2(line.endsWith(", erased"), qPrintable(line));
        qInfo("the first docking was logged %lld ms after its device appeared", clock.elapsed());
        QCOMPARE(store.rows().size(), 3);
        QVERIFY(first->state().barcodes.isEmpty());

        QFile::remove(cradle);
        first.reset();
        QVERIFY(watcher.noted("the scanner left COM1", 3000));

        VirtualScanner second({"--no-pacing", "--generate", "2", "--seed", "9", "--device-id", "0000000000000B02"});
        QVERIFY(second.start());
        QVERIFY(QFile::link(second.devicePath(), cradle));
        QVERIFY2(watcher.docking(2, kDockingMs).contains("device 0000000000000B02: 2 barcodes, stored 2"),
                 qPrintable(watcher.lines().join('\n')));
        QCOMPARE(store.rows().size(), 5);

        // A third scanner in its place between two looks, the device never gone.
        VirtualScanner third({"--no-pacing", "--generate", "1", "--seed", "5", "--device-id", "0000000000000C03"});
        QVERIFY(third.start());
        QVERIFY(QFile::link(third.devicePath(), cradle + ".new"));
        QVERIFY(::rename(QFile::encodeName(cradle + ".new").constData(), QFile::encodeName(cradle).constData()) == 0);
        QVERIFY2(watcher.docking(3, kDockingMs).contains("device 0000000000000C03: 1 barcodes, stored 1"),
                 qPrintable(watcher.lines().join('\n')));
        QCOMPARE(watcher.stop(SIGTERM), 0);
        QCOMPARE(watcher.lines().size(), 3);
    }

    // The cradle is there all along; the scanner is put in, fails once on a line fault, is read
    // on the next try, is left in (and not read again), taken out and put back.
    void aScannerPutIntoItsCradle()
    {
        TempBarcodeStore store;
        QTemporaryDir dir;
        const QString inCradle = dir.filePath("in-cradle");
        VirtualScanner scanner(
            {"--no-pacing", "--generate", "4", "--cradle", inCradle, "--fault", "truncate:upload#1:30"});
        QVERIFY(scanner.start());
        Watcher watcher({"--into", "scanlet", "--erase", "--csv-dir", dir.filePath("csv")}, scanner.devicePath());
        QVERIFY(watcher.noted("no scanner answers yet", 3000));
        QCOMPARE(watcher.docking(1, 500), QString());

        QFile(inCradle).open(QIODevice::WriteOnly);
        const QString failed = watcher.docking(1, kDockingMs);
        QVERIFY2(failed.contains("? barcodes, failed (exit status 4)") && failed.contains("stopped after 30 bytes") &&
                     failed.endsWith("; trying again in 2 s (try 2 of 4)"),
                 qPrintable(failed));
        QCOMPARE(scanner.state().barcodes.size(), 4);
        const QString stored = watcher.docking(2, 2000 + kDockingMs);
        QVERIFY2(stored.contains("4 barcodes, stored 4 in \"scanlet\" (0 already there), written to ") &&
                     stored.endsWith(", erased"),
                 qPrintable(stored));
        QCOMPARE(store.rows().size(), 4);
        QCOMPARE(QDir(dir.filePath("csv")).entryList(QDir::Files).size(), 1);
        QCOMPARE(watcher.docking(3, 2500), QString()); // left in the cradle: not read in a loop

        QFile::remove(inCradle);
        QVERIFY(watcher.noted("the scanner left COM1: it stopped answering", 10000));
        QFile(inCradle).open(QIODevice::WriteOnly);
        QVERIFY2(watcher.docking(3, kDockingMs).contains("0 barcodes, stored 0"),
                 qPrintable(watcher.lines().join('\n')));
        QCOMPARE(watcher.stop(SIGINT), 0);
        QVERIFY(watcher.notes().contains("stopped"));
    }

    // A fault that stays: tried again after a growing pause, then left until the scanner leaves,
    // with nothing stored and nothing erased.
    void aFaultThatStaysIsTriedAFewTimesThenLeft()
    {
        TempBarcodeStore store;
        VirtualScanner scanner({"--no-pacing", "--generate", "3", "--fault", "truncate:upload:30"});
        QVERIFY(scanner.start());
        Watcher watcher({"--into", "scanlet", "--erase"}, scanner.devicePath());
        QList<qint64> at;
        QElapsedTimer clock;
        clock.start();
        for (int count = 1; count <= 4; ++count) {
            const QString line = watcher.docking(count, 10000 + kDockingMs);
            QVERIFY2(line.contains("? barcodes, failed (exit status 4)"), qPrintable(watcher.lines().join('\n')));
            at << clock.elapsed();
        }
        const QStringList lines = watcher.lines();
        QVERIFY2(lines[0].endsWith("; trying again in 2 s (try 2 of 4)") &&
                     lines[1].endsWith("; trying again in 4 s (try 3 of 4)") &&
                     lines[2].endsWith("; trying again in 8 s (try 4 of 4)") &&
                     lines[3].endsWith("; tried 4 times: not again until the scanner leaves"),
                 qPrintable(lines.join('\n')));
        QVERIFY2(at[1] - at[0] >= 2000 && at[2] - at[1] >= 4000 && at[3] - at[2] >= 8000,
                 qPrintable(QStringLiteral("tries at %1, %2, %3, %4 ms").arg(at[0]).arg(at[1]).arg(at[2]).arg(at[3])));
        QCOMPARE(watcher.docking(5, 3000), QString());
        QVERIFY(store.rows().isEmpty());
        QCOMPARE(scanner.state().barcodes.size(), 3);
        QCOMPARE(watcher.stop(SIGTERM), 0);
    }

    // A try that failed after its rows were stored (a barcode scanned during the docking) is
    // tried again only where a new try cannot store them twice: with --duplicates skip.
    void aTryThatStoredIsRepeatedOnlyWhereNothingIsStoredTwice_data()
    {
        QTest::addColumn<QString>("duplicates");
        QTest::newRow("keep") << "keep";
        QTest::newRow("skip") << "skip";
    }
    void aTryThatStoredIsRepeatedOnlyWhereNothingIsStoredTwice()
    {
        QFETCH(QString, duplicates);
        TempBarcodeStore store;
        VirtualScanner scanner({"--no-pacing", "--generate", "4", "--fault", "scan:upload#1"});
        QVERIFY(scanner.start());
        Watcher watcher({"--into", "scanlet", "--erase", "--duplicates", duplicates}, scanner.devicePath());
        const QString failed = watcher.docking(1, kDockingMs);
        QVERIFY2(failed.contains("failed (exit status 9)"), qPrintable(failed));
        QCOMPARE(store.rows().size(), 4);
        if (duplicates == "keep") {
            QVERIFY2(failed.endsWith("; not tried again: its barcodes are stored already, and a new try would store "
                                     "them twice"),
                     qPrintable(failed));
            QCOMPARE(watcher.docking(2, 3000), QString());
            QCOMPARE(scanner.state().barcodes.size(), 5);
        } else {
            QVERIFY2(failed.endsWith("; trying again in 2 s (try 2 of 4)"), qPrintable(failed));
            const QString stored = watcher.docking(2, 2000 + kDockingMs);
            QVERIFY2(stored.contains("5 barcodes, stored 1 in \"scanlet\" (4 already there), erased"),
                     qPrintable(stored));
            QCOMPARE(store.rows().size(), 5);
            QVERIFY(scanner.state().barcodes.isEmpty());
        }
        QCOMPARE(watcher.stop(SIGTERM), 0);
    }

    // Another program (the window, say) holds the port: the watcher gets "busy" and tries again.
    void aPortHeldByAnotherProgramIsLeftAlone()
    {
        TempBarcodeStore store;
        // A scanner that does not answer the clock read the watcher probes with is still one.
        VirtualScanner scanner({"--no-pacing", "--generate", "2", "--fault", "silence:get-time"});
        QVERIFY(scanner.start());
        csp2::PortMap map({}, {}, {}, [] { return std::vector<csp2::SerialDevice>{}; });
        map.pin(0, scanner.devicePath(), "the test");
        auto holder = std::make_unique<csp2::Context>(csp2::Timeouts{}, map);
        QCOMPARE(holder->openPort(0), Csp2Ok);

        Watcher watcher({"--into", "scanlet"}, scanner.devicePath());
        QVERIFY(watcher.noted("COM1 is busy, trying again every second", 3000));
        QCOMPARE(watcher.docking(1, 1500), QString());
        holder.reset();
        QVERIFY2(watcher.docking(1, kDockingMs).contains("2 barcodes, stored 2"), qPrintable(watcher.notes()));
        QCOMPARE(watcher.stop(SIGTERM), 0);
    }

    // The cradle unplugged while the watcher waits for a scanner in it: the note says what the
    // line did, not what the probe asked next.
    void aCradleUnpluggedWhileWaitingSaysWhy()
    {
        TempBarcodeStore store;
        QTemporaryDir dir;
        auto scanner = std::make_unique<VirtualScanner>(QStringList{"--no-pacing", "--cradle", dir.filePath("in")});
        QVERIFY(scanner->start());
        // Through a link that goes with the scanner, as /dev/serial/by-id's do: a pseudo-terminal's
        // number is soon taken again by another test's, and the watcher would find it there.
        const QString cradle = dir.filePath("cradle");
        QVERIFY(QFile::link(scanner->devicePath(), cradle));
        Watcher watcher({"--into", "scanlet"}, cradle);
        QVERIFY(watcher.noted("no scanner answers yet", 3000));
        scanner.reset();
        QVERIFY(QFile::remove(cradle));
        QVERIFY2(watcher.noted("does not exist", 5000), qPrintable(watcher.notes()));
        QVERIFY2(!watcher.notes().contains("no exchange with the scanner"), qPrintable(watcher.notes()));
        QCOMPARE(watcher.stop(SIGTERM), 0);
    }

    // Each port on its own: a short download on one is not held up by a long one on another, a
    // port whose device appears later is served then, and SIGTERM stops them all.
    void severalPortsEachOnItsOwn_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::newRow("given") << QStringList{"--port", "COM1", "--port", "COM2", "--port", "COM3"};
        QTest::newRow("all") << QStringList{"--port", "all"};
    }
    void severalPortsEachOnItsOwn()
    {
        QFETCH(QStringList, ports);
        TempBarcodeStore store;
        QTemporaryDir dir;
        VirtualScanner slow({"--generate", "60", "--device-id", "0000000000000A01"}); // paced: over a second
        VirtualScanner quick({"--no-pacing", "--generate", "3", "--seed", "2", "--device-id", "0000000000000B02"});
        VirtualScanner later({"--no-pacing", "--generate", "2", "--seed", "3", "--device-id", "0000000000000C03"});
        QVERIFY(slow.start() && quick.start() && later.start());
        const QString cradle = dir.filePath("ttyLater");
        QProcessEnvironment env = cliEnvironment(slow.devicePath(), qEnvironmentVariable("XDG_CONFIG_HOME"));
        env.insert("SCANLET_COM2", quick.devicePath());
        env.insert("SCANLET_COM3", cradle);
        Watcher watcher(ports + QStringList{"watch", "--into", "scanlet", "--duplicates", "skip", "--erase"}, env);

        QVERIFY2(watcher.docking(2, 3 * kDockingMs).contains("COM1 device 0000000000000A01: 60 barcodes"),
                 qPrintable(watcher.lines().join('\n') + watcher.notes()));
        QVERIFY2(watcher.lines()[0].contains("COM2 device 0000000000000B02: 3 barcodes, stored 3"),
                 qPrintable(watcher.lines().join('\n')));
        QVERIFY(QFile::link(later.devicePath(), cradle));
        QVERIFY2(watcher.docking(3, kDockingMs).contains("COM3 device 0000000000000C03: 2 barcodes, stored 2"),
                 qPrintable(watcher.lines().join('\n') + watcher.notes()));
        QCOMPARE(store.rows().size(), 65);
        QVERIFY(slow.state().barcodes.isEmpty() && quick.state().barcodes.isEmpty() &&
                later.state().barcodes.isEmpty());
        QCOMPARE(watcher.stop(SIGTERM, 10000), 0);
        // The supervisor and a watcher for each port (with all, also for any serial device of this machine).
        QVERIFY2(ports.contains("all") ? watcher.notes().count("stopped") >= 4 : watcher.notes().count("stopped") == 4,
                 qPrintable(watcher.notes()));
    }

    // SIGTERM while four ports download at once: each download finishes or leaves nothing, and no
    // scanner is erased unless its rows are stored.
    void sigtermDuringFourDownloads()
    {
        TempBarcodeStore store;
        std::vector<std::unique_ptr<VirtualScanner>> scanners;
        QProcessEnvironment env = cliEnvironment({}, qEnvironmentVariable("XDG_CONFIG_HOME"));
        QStringList ports;
        for (int i = 0; i < 4; ++i) { // paced: some 2.5 s an upload
            scanners.push_back(
                std::make_unique<VirtualScanner>(QStringList{"--generate", "100", "--seed", QString::number(i + 1),
                                                             "--device-id", QString("00000000000000D%1").arg(i)}));
            QVERIFY(scanners.back()->start());
            env.insert(QString("SCANLET_COM%1").arg(i + 1), scanners.back()->devicePath());
            ports << "--port" << QString("COM%1").arg(i + 1);
        }
        std::vector<QList<QStringList>> before;
        for (const auto& scanner : scanners)
            before.push_back(rowsOf(scanner->state().barcodes));
        Watcher watcher(ports + QStringList{"watch", "--into", "scanlet", "--duplicates", "skip", "--erase"}, env);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(scanners.begin(), scanners.end(),
                        [](const auto& scanner) { return scanner->state().number("commands") >= 3; }),
            10000);
        QCOMPARE(watcher.stop(SIGTERM, 15000), 0);
        const QList<QStringList> table = store.rows();
        for (int i = 0; i < 4; ++i) {
            const QList<QStringList> left = rowsOf(scanners[i]->state().barcodes);
            for (const QStringList& row : before[i])
                QVERIFY2(table.count(row) + left.count(row) >= 1, qPrintable(row.join(' ')));
            QVERIFY2(left.isEmpty() || left == before[i], "a scanner erased in part");
            if (left.isEmpty()) // erased: every one of its rows stored, once
                for (const QStringList& row : before[i])
                    QCOMPARE(table.count(row), 1);
        }
    }

    // --exec after each docking: the download's facts in the program's environment, no shell;
    // one that does not exist, fails, hangs or floods its output costs a note, and the watcher
    // goes on.
    void aProgramAfterEachDocking_data()
    {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QString>("noted");
        const QString facts =
            "printf '%s|%s|%s|%s|%s|%s' \"$SCANLET_DOWNLOAD_ID\" \"$SCANLET_ROWS_ADDED\" "
            "\"$SCANLET_DEVICE_ID\" \"$SCANLET_PORT\" \"$SCANLET_STATUS\" \"${SCANLET_CSV##*/}\" > \"$0\"";
        QTest::newRow("its facts") << QStringList{"sh", "-c", facts, "FACTS"} << "sh ended with exit status 0";
        QTest::newRow("no shell") << QStringList{"printf", "%s;%s\\n", "$SCANLET_PORT", "a b"} << "$SCANLET_PORT;a b";
        QTest::newRow("missing") << QStringList{"no-such-program-here"}
                                 << "cannot run no-such-program-here: No such file or directory";
        QTest::newRow("fails") << QStringList{"false"} << "false ended with exit status 1";
        QTest::newRow("hangs") << QStringList{"sleep", "600"} << "ended after the time limit of 1 s";
        QTest::newRow("floods") << QStringList{"head", "-c", "100000000", "/dev/zero"}
                                << "99934464 bytes of its output beyond the first 65536 were left out";
    }
    void aProgramAfterEachDocking()
    {
        QFETCH(QStringList, program);
        QFETCH(QString, noted);
        TempBarcodeStore store;
        QTemporaryDir dir;
        VirtualScanner scanner({"--no-pacing", "--generate", "3", "--device-id", "0000000000000A01"});
        QVERIFY(scanner.start());
        for (QString& word : program)
            word.replace("FACTS", dir.filePath("facts"));
        Watcher watcher(QStringList{"--into", "scanlet", "--csv-dir", dir.path(), "--exec-time-limit", "1", "--exec"} +
                            program,
                        scanner.devicePath());
        QVERIFY2(watcher.docking(1, kDockingMs).contains("stored 3"), qPrintable(watcher.notes()));
        QVERIFY2(watcher.noted(noted, 10000), qPrintable(watcher.notes()));
        if (QTest::currentDataTag() == QLatin1String("its facts")) {
            QFile facts(dir.filePath("facts"));
            QVERIFY(facts.open(QIODevice::ReadOnly));
            const QStringList values = QString::fromUtf8(facts.readAll()).split('|');
            QCOMPARE(values.mid(0, 5), (QStringList{"1", "3", "0000000000000A01", "COM1", "0"}));
            QVERIFY2(values[5].startsWith("scanlet-0000000000000A01-") && values[5].endsWith(".csv"),
                     qPrintable(values[5]));
        }
        QCOMPARE(watcher.stop(SIGTERM), 0);
    }
};

QTEST_GUILESS_MAIN(TestWatch)
#include "TestWatch.moc"
