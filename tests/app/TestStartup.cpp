/*
 * Runs the program and its test driver as child processes and checks how they start, how they end
 * and what they leave on disk, which can't be done in-process when an exit or a signal ends the
 * whole process. drive() lets a scenario run to its end and signal() interrupts one; both return
 * the exit status and the standard output, in which tests look for marks such as "box:" or
 * "start-up returned". Children inherit the environment, so the table, configuration folder and
 * port must be prepared before the start. SCANLET_BINARY_DIR has to name the build folder.
 */
#include "SyscallLog.h"
#include "TempBarcodeStore.h"
#include "VirtualScanner.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Start-up and the exits, each in a process of its own, as the program runs them.
class TestStartup : public QObject
{
    Q_OBJECT
  private slots:
    void exitEndsProcessAtOnce_data();
    void exitEndsProcessAtOnce();
    void startupErrorIsShownOnceAndEnds();
    void firstStartCreatesTheDefaultTable();
    void missingTableOfAConfiguredAliasIsShownOnceAndEnds();
    void helpAndVersionPrintAndEnd_data();
    void helpAndVersionPrintAndEnd();
    void anEditLeftOpenIsPostedOnLeaving_data();
    void anEditLeftOpenIsPostedOnLeaving();
    void stopSignalsLeaveAsTheCloseBoxDoes_data();
    void stopSignalsLeaveAsTheCloseBoxDoes();
    void aKilledWindowLeavesItsPortUsable_data();
    void aKilledWindowLeavesItsPortUsable();
    void theWindowErasesTheScannerAfterTheRowsAreOnDisk();

  private:
    // The outcome of one child process. drive() returns it with its defaults after a timeout or a
    // crash, so a comparison with status 0 fails in both cases.
    struct Run {
        int status = -1; // -1: it did not end by itself
        QString output;
    };
    static Run drive(const QString& scenario);
    // Starts the scenario, sends the signal once the output shows awaited, and lets it end.
    static Run signal(const QString& scenario, const QString& awaited, int signal);
};

TestStartup::Run TestStartup::drive(const QString& scenario)
{
    QProcess driver;
    // The child's error output goes straight to the test's own, so Run::output holds standard
    // output alone.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tests/app/scanlet_driver", {scenario});
    if (!driver.waitForFinished(20000)) {
        driver.kill();
        // Waits for the killed child to be gone, as a QProcess must not be destroyed while its
        // process runs.
        driver.waitForFinished();
        return {};
    }
    // An exit code means something only after a normal exit; a crash is reported as the default
    // Run.
    if (driver.exitStatus() != QProcess::NormalExit)
        return {};
    return {driver.exitCode(), QString::fromLocal8Bit(driver.readAllStandardOutput())};
}

TestStartup::Run TestStartup::signal(const QString& scenario, const QString& awaited, int signal)
{
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tests/app/scanlet_driver", {scenario});
    driver.waitForStarted();
    QString output;
    // One deadline covers the whole wait; the 100 ms below is merely the longest single pause
    // before the conditions are checked again.
    QDeadlineTimer deadline(20000);
    while (!output.contains(awaited) && !deadline.hasExpired() && driver.state() == QProcess::Running) {
        driver.waitForReadyRead(100);
        // Reading takes the text out of the process's buffer, so it is collected here. Searching
        // the collected text also finds an awaited text that arrived in two pieces.
        output += QString::fromLocal8Bit(driver.readAllStandardOutput());
    }
    ::kill(static_cast<pid_t>(driver.processId()), signal);
    if (!driver.waitForFinished(10000)) {
        driver.kill();
        driver.waitForFinished();
        return {-1, output};
    }
    // Picks up what was printed after the signal, such as "start-up returned 0".
    output += QString::fromLocal8Bit(driver.readAllStandardOutput());
    // A child that dies of the signal counts as -1, while one that handles it and returns from
    // main gives its own code. That is how SIGTERM handled and SIGTERM fatal are told apart.
    return {driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1, output};
}

void TestStartup::exitEndsProcessAtOnce_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("Exit button") << "exit-button";
    QTest::newRow("File menu Exit") << "exit-menu";
}

void TestStartup::exitEndsProcessAtOnce()
{
    QFETCH(QString, scenario);
    TempBarcodeStore store;
    const Run run = drive(scenario);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.output.contains("window shown"), qPrintable(run.output));
    // The process ended inside the handler: the message loop never returned to start-up.
    QVERIFY2(!run.output.contains("start-up returned"), qPrintable(run.output));
    // With no edit open, leaving has nothing to report, so a box would be an error.
    QVERIFY2(!run.output.contains("box:"), qPrintable(run.output));
}

void TestStartup::startupErrorIsShownOnceAndEnds()
{
    TempBarcodeStore store;
    const Run run = drive("broken-library");
    // A failed start still ends with 0; the user learns of the error from the box and not from the
    // exit status.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.output.count("box:"), 1);
    // The driver prints a box as its caption, a bar and its message. Ordinal 9 is the entry point
    // bound as packet, which is a required one.
    QVERIFY2(run.output.contains("box: Scanlet - CS1504 Bar Code Extraction Software | "
                                 "The scanner library has no entry point with ordinal 9."),
             qPrintable(run.output));
    QVERIFY(!run.output.contains("window shown"));
    QVERIFY(run.output.contains("start-up returned 0"));
}

// A new account: the built-in default alias's table is created, once, and the tool goes on.
void TestStartup::firstStartCreatesTheDefaultTable()
{
    QTemporaryDir home;
    // Both folders are moved into an empty home before the child starts, so it finds neither a
    // table nor an alias file of the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    const QString table = home.filePath("data/scanlet/output.db");
    Run run = drive("exit-button");
    QCOMPARE(run.status, 0);
    QVERIFY2(!run.output.contains("box:"), qPrintable(run.output));
    QVERIFY2(run.output.contains("window shown"), qPrintable(run.output));
    QVERIFY2(run.output.contains("log: Created the barcode table " + table), qPrintable(run.output));
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which Qt requires for a connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "first-start");
        db.setDatabaseName(table);
        QVERIFY(db.open());
        QSqlQuery columns(db);
        QVERIFY(columns.exec("SELECT name FROM pragma_table_info('output')"));
        QStringList names;
        while (columns.next())
            names << columns.value(0).toString();
        // The names are compared in column order, spaces included, because inserts without a
        // column list depend on that order.
        QCOMPARE(names, (QStringList{"Barcode number", "Barcode type", "Timestamp"}));
    }
    QSqlDatabase::removeDatabase("first-start");

    run = drive("exit-button"); // the second start finds it: nothing more is said
    QVERIFY2(run.output.contains("window shown") && !run.output.contains("log: Created"), qPrintable(run.output));
}

void TestStartup::missingTableOfAConfiguredAliasIsShownOnceAndEnds()
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    // Opening a file for writing does not create its folder, so the folder has to come first.
    QDir().mkpath(home.filePath("config/scanlet"));
    QFile ini(home.filePath("config/scanlet/aliases.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The alias points to a folder that is never created, so its table can't exist.
    ini.write(QString("[scanlet]\ndriver=sqlite\nfolder=%1\n").arg(home.filePath("elsewhere")).toUtf8());
    ini.close();
    const Run run = drive("exit-button");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.output.count("box:"), 1);
    // The box has to name both the missing file and the command that creates it.
    QVERIFY2(run.output.contains("output.db") && run.output.contains("scanlet-db init"), qPrintable(run.output));
    QVERIFY(!run.output.contains("window shown"));
    QVERIFY(run.output.contains("start-up returned 0"));
    // A table is created by itself for the built-in default alias alone, as
    // firstStartCreatesTheDefaultTable() shows; a configured place must stay untouched.
    QVERIFY(!QFile::exists(home.filePath("elsewhere/output.db")));
}

// They once opened a second window. They need no display: there is none here.
void TestStartup::helpAndVersionPrintAndEnd_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("printed");
    QTest::newRow("--help") << "--help"
                            << "Usage: ";
    QTest::newRow("-h") << "-h"
                        << "--version";
    QTest::newRow("--version") << "--version"
                               << "scanlet 1.1";
}

void TestStartup::helpAndVersionPrintAndEnd()
{
    QFETCH(QString, option);
    QFETCH(QString, printed);
    QProcess scanlet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too, since a test run may set it to a platform that needs no
    // display and so hide an early attempt to open one.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(display);
    scanlet.setProcessEnvironment(environment);
    // This is the program itself and not the driver, so its own handling of the options is tested.
    scanlet.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/src/scanlet", {option});
    QVERIFY(scanlet.waitForFinished(10000));
    // Creating a QApplication without a display aborts the process, so a normal exit shows that
    // the option was answered before that.
    QCOMPARE(scanlet.exitStatus(), QProcess::NormalExit);
    QCOMPARE(scanlet.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(scanlet.readAllStandardOutput());
    QVERIFY2(output.contains(printed), qPrintable(output));
}

// A row left in edit mode was silently dropped by Exit and by closing the window.
void TestStartup::anEditLeftOpenIsPostedOnLeaving_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Exit") << "edit-then-exit" << false;
    QTest::newRow("close box") << "edit-then-close" << false;
    QTest::newRow("Exit, the post refused") << "edit-then-exit" << true;
    QTest::newRow("close box, the post refused") << "edit-then-close" << true;
}

void TestStartup::anEditLeftOpenIsPostedOnLeaving()
{
    QFETCH(QString, scenario);
    QFETCH(bool, refused);
    TempBarcodeStore store;
    store.exec("INSERT INTO output VALUES ('before', 'EAN-13', '2026-01-01 00:00:00')");
    // The trigger makes every UPDATE of the table fail with this text, while the row inserted
    // above stays as it is. Posting the edit is such an UPDATE.
    if (refused)
        store.exec("CREATE TRIGGER refuse BEFORE UPDATE ON output BEGIN SELECT RAISE(ABORT, 'edit refused'); END");
    const Run run = drive(scenario);
    QCOMPARE(run.status, 0);
    if (refused) {
        // The tool says why and stays, the edit still in the grid for the user to mend.
        QVERIFY2(run.output.contains("box: Scanlet - CS1504 Bar Code Extraction Software | ") &&
                     run.output.contains("edit refused"),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains("still open"), qPrintable(run.output));
        // value() gives a default for a missing index, so a lost row fails this comparison instead
        // of crashing the test.
        QCOMPARE(store.rows().value(0).value(0), QString("before"));
    } else {
        QVERIFY2(!run.output.contains("box:"), qPrintable(run.output));
        // Read from the table after the child has ended, so the edit really was written and not
        // just shown in the grid.
        QCOMPARE(store.rows().value(0).value(0), QString("edited"));
    }
}

void TestStartup::stopSignalsLeaveAsTheCloseBoxDoes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << "wait" << SIGTERM;
    QTest::newRow("SIGINT") << "wait" << SIGINT;
    // The box runs an event loop nested in the window's, and both have to end before start-up can
    // return.
    QTest::newRow("SIGTERM with the About box open") << "about" << SIGTERM;
}

// The message loop returns to start-up, which returns 0, as after the close box.
void TestStartup::stopSignalsLeaveAsTheCloseBoxDoes()
{
    QFETCH(QString, scenario);
    QFETCH(int, signal);
    TempBarcodeStore store;
    // The class name is needed because the fetched variable signal hides the member function of
    // that name.
    const Run run = TestStartup::signal(scenario, "window shown", signal);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.output.contains("start-up returned 0"), qPrintable(run.output));
}

void TestStartup::aKilledWindowLeavesItsPortUsable_data()
{
    QTest::addColumn<int>("signal");
    // SIGTERM can be handled, so the window may close in order. SIGKILL can't be caught: none of
    // the program's own clean-up runs, and the system alone releases the port.
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGKILL") << SIGKILL;
}

// The window holds the virtual scanner's port when it is killed; the port opens again at once.
void TestStartup::aKilledWindowLeavesItsPortUsable()
{
    QFETCH(int, signal);
    TempBarcodeStore store;
    VirtualScanner scanner({"--no-pacing", "--generate", "3"});
    QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
    qputenv("SCANLET_COM1", scanner.devicePath().toLocal8Bit());
    const Run run = TestStartup::signal("open-port", "COM1 Opened", signal);
    // The child has ended, so the variable is removed at once, before a failing check can leave
    // the test and pass the port on to later children.
    qunsetenv("SCANLET_COM1");
    QVERIFY2(run.output.contains("COM1 Opened"), qPrintable(run.output));
    if (signal == SIGTERM)
        QVERIFY2(run.output.contains("start-up returned 0"), qPrintable(run.output));

    // The device list is empty, so the port used below comes from the pin that follows.
    csp2::PortMap map({}, {}, {}, [] { return std::vector<csp2::SerialDevice>{}; });
    // Ports count from 0 here, so this is the port that the window knew as COM1.
    map.pin(0, scanner.devicePath(), "the virtual scanner");
    csp2::Context again({}, map);
    QCOMPARE(again.openPort(0), Csp2Ok);
    // All three generated barcodes come back, so the line carries data again and the killed window
    // did not erase them.
    QCOMPARE(again.upload(), 3);
}

// strace shows the order of the system calls: the table's write-ahead log synced after its last
// write (the last row posted), and only then the erase command written to the line.
void TestStartup::theWindowErasesTheScannerAfterTheRowsAreOnDisk()
{
    QProcess probe;
    // Tracing a trivial program shows whether strace works here at all; finding it installed would
    // not show that tracing is permitted.
    probe.start("strace", {"-o", "/dev/null", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("strace cannot trace here (scripts/install-deps.sh test installs it; a container may forbid ptrace)");
    TempBarcodeStore store;
    VirtualScanner scanner({"--no-pacing", "--generate", "5"});
    QVERIFY(scanner.start());
    QTemporaryDir dir;
    const QString log = dir.filePath("strace.log");
    QProcess traced;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SCANLET_COM1", scanner.devicePath());
    traced.setProcessEnvironment(env);
    // -f follows threads and child processes, -y adds the path to each descriptor so that calls
    // can be matched to a file, and -o keeps the trace out of the driver's output.
    traced.start("strace", {"-f", "-y", "-o", log, "-e", "trace=write,pwrite64,fsync,fdatasync",
                            qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tests/app/scanlet_driver", "extract-erase"});
    QVERIFY(traced.waitForFinished(30000));
    QVERIFY2(traced.readAllStandardOutput().contains("Clear Response 0"), qPrintable(traced.readAllStandardError()));
    QCOMPARE(store.rows().size(), 5);
    QVERIFY(scanner.state().barcodes.isEmpty());

    const testsupport::SyscallLog calls(log);
    // SQLite keeps the write-ahead log beside the database, under the same name with -wal added.
    const QString wal = store.path() + "-wal";
    const qsizetype erase = calls.last(testsupport::SyscallLog::command(2));
    QVERIFY2(erase >= 0, "no erase command on the line");
    // The erase position limits the search, so later writes to the log, for instance on closing,
    // don't count.
    const qsizetype lastRow = calls.last(testsupport::SyscallLog::writeTo(wal), erase);
    QVERIFY2(lastRow >= 0, "no write to the write-ahead log before the erase");
    // The order must be last row, sync, erase. With the row at position 40 and the erase at 50, a
    // sync at 45 passes; one at 38 fails, because the row might not be on disk when the scanner's
    // copy goes.
    QVERIFY2(calls.last(testsupport::SyscallLog::syncOf(wal), erase) > lastRow,
             "the log is not synced after the last row and before the erase");
}

// The windows live in the child processes, so this process needs no display itself.
QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
