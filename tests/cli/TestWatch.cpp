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

#include <csignal>
#include <cstdio>
#include <memory>

using namespace testsupport;

namespace
{

// What the watcher logs: one line a docking on standard output, its notes on standard error.
class Watcher
{
  public:
    Watcher(const QStringList& args, const QString& com1)
    {
        m_process.setProcessEnvironment(cliEnvironment(com1, qEnvironmentVariable("XDG_CONFIG_HOME")));
        m_process.start(cliProgram(), QStringList{"--port", "COM1", "watch"} + args);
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
};

QTEST_GUILESS_MAIN(TestWatch)
#include "TestWatch.moc"
