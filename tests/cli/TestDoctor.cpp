// scanlet-cli doctor over made-up systems, one for each thing that keeps a cradle from working,
// and over the virtual scanner: what it finds, what it says to do, its exit status, and that it
// changes nothing.
#include "CliRun.h"
#include "FakeSystem.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace
{

using testsupport::FakeSystem;

// What one run of the doctor left behind. The status stays -1 unless the process ended normally,
// so a crash or a timeout cannot pass for any of the exit codes the tests expect.
struct Run {
    int status = -1;
    QStringList lines;
    QString err;
    QString all() const { return lines.join('\n'); }
    // The line of that check at that level whose text holds every one of words.
    bool has(const QString& level, const QString& check, const QStringList& words) const
    {
        for (const QString& line : lines) {
            // The level is padded to eight characters before the space, so "hint" and "port" make
            // the prefix "hint     port: " with five spaces. A check is thus matched by its full
            // name, not by a word somewhere in the text.
            if (!line.startsWith(QStringLiteral("%1 %2: ").arg(level, -8).arg(check)))
                continue;
            // All the words must be on the same line. With an empty list all_of is true, so
            // has(level, check, {}) asks whether there is any line for that check at that level.
            if (std::all_of(words.begin(), words.end(), [&](const QString& word) { return line.contains(word); }))
                return true;
        }
        return false;
    }
};

// Runs scanlet-cli doctor to its end and collects its output. With a system, both the doctor's
// root and its configuration folder lie below the temporary folder, so a test sets the port map by
// writing home/.config/scanlet/ports.conf. With nullptr no root is set and the doctor looks at the
// running machine.
Run doctor(const FakeSystem* system, const QStringList& args = {}, const QString& com1 = {})
{
    QProcess process;
    QProcessEnvironment env = testsupport::cliEnvironment(com1, system ? system->path("home/.config") : QString());
    if (system)
        env.insert("SCANLET_DOCTOR_ROOT", system->root());
    process.setProcessEnvironment(env);
    process.start(testsupport::cliProgram(), QStringList{"doctor"} + args);
    // A doctor that hangs is killed after 30 seconds. The second wait then collects the killed
    // process, which ends as a crash and is reported as status -1.
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished();
    Run run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The name FakeSystem::byIdName() builds for the default adapter with the serial number A1B2,
// spaces turned into underscores. It has to change together with the adapter in soundSystem().
const QString kByIdLink = "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_A1B2-if00-port0";

// One adapter as COM1, a user in its group: a system where nothing blocks the port.
void soundSystem(FakeSystem& system)
{
    system.addUsbAdapter({.serial = "A1B2"});
    // The group is read back from the node, because without root the file keeps whatever group the
    // system gave it. The adapter must therefore be added before the user and the groups are set.
    const uint dialout = system.deviceGroup("ttyUSB0");
    system.setUser(4242, {4100, dialout});
    system.setGroups("dialout:x:" + QByteArray::number(dialout) + ":clerk\n");
}

} // namespace

class TestDoctor : public QObject
{
    Q_OBJECT

  private slots:
    // Each thing that blocks the port: the finding, what to do, status 3, the scanner not asked.
    void findsWhatBlocksThePort_data()
    {
        // The column holds a function, so that each row can build its own system in the test's
        // fresh FakeSystem. Most rows start from soundSystem() and then break one thing.
        QTest::addColumn<std::function<void(FakeSystem&)>>("setUp");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QStringList>("words");

        // The system stays empty apart from the status file its constructor writes: no adapter, no
        // port map and no SCANLET_COM1 value from the test.
        QTest::newRow("nothing maps the port")
            << std::function<void(FakeSystem&)>([](FakeSystem&) {}) << "port"
            << QStringList{"nothing maps COM1", "SCANLET_COM1", "add the line \"COM1 = /dev/ttyUSB0\" to"};
        QTest::newRow("not in the device's group")
            << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
                   soundSystem(system);
                   // Writes both files again without the membership: the group has no members and
                   // the process is only in 4100. With neither in place, the advice is to add the
                   // user to the group.
                   system.setGroups("dialout:x:" + QByteArray::number(system.deviceGroup("ttyUSB0")) + ":\n");
                   system.setUser(4242, {4100});
               })
            << "access"
            << QStringList{"clerk may not open /dev/ttyUSB0 read-write", "the group dialout (-rw-rw----)",
                           "sudo adduser clerk dialout, then log out and in again"};
        // Here the group file from soundSystem() still lists clerk, while the running process
        // lacks the group. That difference tells a stale login from a missing membership, and the
        // advice is to log in again rather than adduser.
        QTest::newRow("group added after login") << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
            soundSystem(system);
            system.setUser(4242, {4100});
        }) << "access"
                                                 << QStringList{"clerk was added to the group dialout after this login",
                                                                "log out and in again", "newgrp dialout"};
        // The user is still in the node's group, but mode 0600 gives the group no rights, so
        // joining a group cannot be the advice.
        QTest::newRow("no group may open it") << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
            soundSystem(system);
            ::chmod(system.path("dev/ttyUSB0").toLocal8Bit().constData(), 0600);
        }) << "access" << QStringList{"clerk may not open /dev/ttyUSB0", "-rw-------", "no group may"};
        QTest::newRow("another program holds it") << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
            soundSystem(system);
            // The open files are links that name the device as the running system would, without
            // the temporary root. /dev/null comes first, as fd 3, so the device is found only by
            // looking past the first link.
            system.addProcess(777, "minicom", {"/dev/null", "/dev/ttyUSB0"});
            // A second process with another terminal open, which must not be taken for the holder
            // of the port.
            system.addProcess(778, "bash", {"/dev/pts/1"});
        }) << "in use" << QStringList{"minicom (pid 777) has /dev/ttyUSB0 open", "kill 777"};
        QTest::newRow("brltty took the adapter")
            << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
                   // A claimed adapter gets the driver usbfs and no tty, no device node and no
                   // by-id link. There is no serial device left to find, so the row also writes a
                   // port map that gives COM1 a device.
                   system.addUsbAdapter({.vendor = "1a86",
                                         .product = "7523",
                                         .manufacturer = "QinHeng Electronics",
                                         .productName = "USB Serial",
                                         .claimed = true});
                   system.write("usr/bin/brltty", "");
                   system.addProcess(900, "brltty");
                   system.write("home/.config/scanlet/ports.conf", "COM1 = /dev/ttyUSB0\n");
               })
            << "brltty"
            << QStringList{"brltty (pid 900) has taken the USB 1a86:7523 (QinHeng Electronics USB Serial)",
                           "sudo apt-get remove brltty"};
        QTest::newRow("the mapped device is missing")
            << std::function<void(FakeSystem & system)>([](FakeSystem& system) {
                   soundSystem(system);
                   // The map names ttyUSB7 although a usable ttyUSB0 is present: an entry for the
                   // port is taken at its word and not replaced by a device that happens to exist.
                   system.write("home/.config/scanlet/ports.conf", "# desk\nCOM1 = /dev/ttyUSB7\n");
               })
            << "exists" << QStringList{"/dev/ttyUSB7 does not exist"};
    }
    void findsWhatBlocksThePort()
    {
        QFETCH(std::function<void(FakeSystem&)>, setUp);
        QFETCH(QString, check);
        QFETCH(QStringList, words);
        FakeSystem system;
        setUp(system);
        // Taken after the setup and before the doctor runs. It holds contents, permissions and
        // link targets, and as the configuration folder lies below the same root, a file created
        // there would show up too.
        const QStringList before = system.snapshot();
        const Run run = doctor(&system);
        QCOMPARE(run.status, 3);
        QVERIFY2(run.has("problem", check, words), qPrintable(run.all()));
        // With the port blocked the scanner check is still listed, as a hint that says it was
        // skipped, so the report does not look complete without it.
        QVERIFY2(run.has("hint", "scanner", {"not asked"}), qPrintable(run.all()));
        QCOMPARE(system.snapshot(), before);
    }

    // Where COMn comes from, and the devices present with their stable names, IDs and drivers.
    void explainsTheMappingAndListsTheDevices()
    {
        FakeSystem system;
        soundSystem(system);
        // Port 3 keeps this adapter out of the first one's sysfs folder, 1-2. The product name
        // carries a terminal escape sequence, and the expected "Cradle?[2J" shows that the control
        // character is replaced before it is printed.
        system.addUsbAdapter({.tty = "ttyACM0",
                              .vendor = "05e0",
                              .product = "1701",
                              .manufacturer = "Symbol",
                              .productName = "Cradle\x1b[2J",
                              .driver = "cdc_acm",
                              .port = 3});
        // COM1 is left out of the map, so it falls back to the devices found: ttyACM0 is the first
        // of two, although it was added second. The comment line makes COM2 the second line of the
        // file, the number the report has to give.
        system.write("home/.config/scanlet/ports.conf", "# desk\nCOM2 = " + kByIdLink.toUtf8() + "\n");

        Run run = doctor(&system);
        QVERIFY2(run.has("ok", "port", {"COM1 is /dev/ttyACM0 (serial device 1 of 2 found, a USB adapter)"}),
                 qPrintable(run.all()));
        QVERIFY2(
            run.has("ok", "device", {"/dev/ttyACM0 (COM1)", "USB 05e0:1701 (Symbol Cradle?[2J)", "driver cdc_acm"}),
            qPrintable(run.all()));
        QVERIFY2(run.has("ok", "device",
                         {"/dev/ttyUSB0: " + kByIdLink, "USB 067b:2303", "serial number A1B2", "driver pl2303"}),
                 qPrintable(run.all()));

        run = doctor(&system, {"--port", "COM2"});
        QVERIFY2(run.has("ok", "port", {"COM2 is " + kByIdLink, "from line 2 of the port map"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "exists", {kByIdLink + " (/dev/ttyUSB0)"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "device", {"/dev/ttyUSB0 (COM2)"}), qPrintable(run.all()));
        // COM2 is already mapped by its by-id link, so there is nothing to suggest. The run below,
        // with the plain /dev/ttyUSB0, must get the hint.
        QVERIFY2(!run.has("hint", "stable name", {}), qPrintable(run.all()));

        run = doctor(&system, {}, "/dev/ttyUSB0");
        QVERIFY2(run.has("ok", "port", {"COM1 is /dev/ttyUSB0 (from the environment variable SCANLET_COM1)"}),
                 qPrintable(run.all()));
        QVERIFY2(run.has("hint", "stable name", {"add the line \"COM1 = " + kByIdLink + "\" to"}),
                 qPrintable(run.all()));
    }

    // ModemManager, brltty and the udev rule, over the virtual scanner behind the made-up adapter.
    void hintsAndTheScannersAnswer()
    {
        // The fixed clock makes the clock hint predictable: it lies in the past for any computer
        // whose own date is later than that moment.
        VirtualScanner scanner({"--no-pacing", "--generate", "3", "--clock", "2026-01-02T03:04:05"});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        FakeSystem system;
        soundSystem(system);
        system.linkDevice("ttyUSB0", scanner.devicePath());
        // deviceOwner() follows the link to the pseudo-terminal, so the link has to be in place
        // first. The user becomes the owner of the real device, and access no longer depends on a
        // group.
        system.setUser(system.deviceOwner("ttyUSB0"), {4100});
        system.addProcess(612, "ModemManager");
        system.write("usr/bin/brltty", "");
        // Port 4 keeps this adapter apart from the one on port 2. Brltty holds an adapter that
        // COM1 does not use, so this time it is a hint and not a problem.
        system.addUsbAdapter({.vendor = "1a86", .product = "7523", .port = 4, .claimed = true});
        system.addProcess(900, "brltty");

        Run run = doctor(&system);
        // Hints leave the status at 0; compare the blocked ports above, which give 3.
        QCOMPARE(run.status, 0);
        QVERIFY2(run.has("ok", "access", {"may open /dev/ttyUSB0 read-write, as"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "in use", {"no other program has /dev/ttyUSB0 open"}), qPrintable(run.all()));
        QVERIFY2(run.has("hint", "ModemManager", {"runs (pid 612)", "ID_MM_DEVICE_IGNORE=1"}), qPrintable(run.all()));
        QVERIFY2(run.has("hint", "brltty", {"USB 1a86:7523"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "scanner", {"device ID 000A1B2C3D4E5F60", "software version SIM01.00", "3 barcodes"}),
                 qPrintable(run.all()));
        QVERIFY2(run.has("hint", "clock",
                         {"2026-01-02T03:04:05", "behind this computer's", "scanlet-cli --port COM1 set-time"}),
                 qPrintable(run.all()));

        // The command it prints fills in the adapter's IDs; the rule as shipped matches nothing.
        const QRegularExpression command("run: (sed .*?) \\| sudo tee /etc/udev/rules.d/60-scanlet-cradle.rules");
        // Stays empty if the doctor prints no such hint; the expression then finds no match and
        // the check below fails with the whole report.
        QString line;
        for (const QString& candidate : run.lines)
            if (candidate.startsWith("hint     udev rule: to name /dev/ttyUSB0 /dev/cs1504"))
                line = candidate;
        const auto match = command.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(run.all()));
        QProcess sed;
        // Runs only the captured sed part, without the pipe into sudo tee, so the rule arrives on
        // standard output and nothing is written below /etc.
        sed.start("sh", {"-c", match.captured(1)});
        QVERIFY(sed.waitForFinished(5000));
        const QString rule = QString::fromUtf8(sed.readAllStandardOutput());
        QVERIFY2(rule.contains(R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="067b", ATTRS{idProduct}=="2303", )"
                               R"(SYMLINK+="cs1504", ENV{ID_MM_DEVICE_IGNORE}="1")"),
                 qPrintable(rule));
        QVERIFY(!rule.contains("@VENDOR@") && !rule.contains("@PRODUCT@"));

        // Once the rule is in effect, both say so.
        system.link("dev/cs1504", "ttyUSB0");
        // 188:0 is the device number addUsbAdapter() put into sysfs for ttyUSB0, its last digit
        // being the minor number. Udev's entry must carry the same number to belong to that
        // device.
        system.setUdevProperties("188:0", "S:cs1504\nE:ID_MM_DEVICE_IGNORE=1\n");
        run = doctor(&system, {"--port", "/dev/cs1504"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.has("ok", "udev rule", {"/dev/cs1504 names /dev/ttyUSB0"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "ModemManager", {"leaves /dev/ttyUSB0 alone"}), qPrintable(run.all()));
        // The suggested command repeats the port as it was given, here the device path instead of
        // COM1.
        QVERIFY2(run.has("hint", "clock", {"scanlet-cli --port /dev/cs1504 set-time"}), qPrintable(run.all()));

        // It asked, and changed nothing.
        const VirtualScanner::State state = scanner.state();
        QCOMPARE(state.barcodes.size(), 3);
        for (const char* count : {"erases", "clock-sets", "power-downs"})
            QVERIFY2(state.number(count) == 0, count);
    }

    // The running system with the virtual scanner as COM1: no root of the tests' at all.
    void onTheRunningSystem()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "2"});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        Run run = doctor(nullptr, {}, scanner.devicePath());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.has("ok", "port", {"COM1 is " + scanner.devicePath(), "SCANLET_COM1"}), qPrintable(run.all()));
        // The virtual scanner itself has the other end of the line open. The doctor mentions it,
        // but as a hint, so the status above is still 0.
        QVERIFY2(run.has("hint", "in use", {"cs1504-sim", "pseudo-terminal"}), qPrintable(run.all()));
        QVERIFY2(run.has("ok", "clock", {"this computer's"}), qPrintable(run.all()));

        // No scanner in the cradle: status 4, and the library's reason.
        VirtualScanner away({"--no-pacing", "--cradle", "/nonexistent/cradle"});
        // The line opens although the cradle is empty, so the port checks can pass and the failure
        // shows up when the scanner is asked: status 4 instead of 3.
        QVERIFY2(away.start(), qPrintable(away.errorText()));
        run = doctor(nullptr, {}, away.devicePath());
        QCOMPARE(run.status, 4);
        QVERIFY2(run.has("problem", "scanner", {"did not answer"}), qPrintable(run.all()));
    }

    void refusesWhatIsNotItsOwn()
    {
        // Usage errors give status 2, both for an option that belongs to another command and for a
        // stray word.
        Run run = doctor(nullptr, {"--erase"});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("--erase does not belong to doctor") && run.err.contains("Try 'scanlet-cli --help'."),
                 qPrintable(run.err));
        run = doctor(nullptr, {"now"});
        QCOMPARE(run.status, 2);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The class is declared in
// this source file, hence the moc output included below.
QTEST_GUILESS_MAIN(TestDoctor)
#include "TestDoctor.moc"
