/*
 * Examines a scanner's port step by step and prints one line for each finding. doctor() reads the
 * system's facts into a Context, turns the mapping into a Port, and hands both to checks that
 * report to one shared Findings. Access, holders and the lock file are looked at only after
 * checkExists() has passed the port, since checkAccess() reads its status untested. A single
 * Problem keeps the scanner from being asked and makes the result kPortFailure; otherwise
 * askScanner() opens the port, and its status is the result.
 */
#include "Doctor.h"

#include "Failure.h"
#include "ScannerFacts.h"

#include "csp2/Context.h"
#include "csp2/PortLock.h"
#include "csp2/SerialDevices.h"
#include "files/FileKind.h"
#include "hostinfo/DeviceAccess.h"
#include "hostinfo/OpenFiles.h"
#include "hostinfo/SystemFiles.h"
#include "scanlet/PortMap.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

using namespace std::chrono_literals;
using hostinfo::below;

// How long one look through /proc may take.
constexpr auto kProcessScanTime = 2s;
// A scanner's clock this far from the computer's is worth setting.
constexpr qint64 kClockTolerance = 60;

// Only Problem has consequences: it keeps the scanner from being asked and makes the doctor fail.
// Findings::add() uses the value as an index into its words, so the order here must match the
// order there.
enum class Level { Ok, Hint, Problem };

// A device's texts (a product name) may hold control characters, which a terminal must not obey.
QString printable(QString text)
{
    // A line break is a control character as well, so a finding keeps to one line whatever a
    // device calls itself.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

// Prints each finding as it is made, so that a slow check shows what came before it.
class Findings
{
  public:
    void add(Level level, const QString& check, const QString& text)
    {
        static const char* const words[] = {"ok", "hint", "problem"};
        // Once set this stays set; a later Ok does not clear an earlier Problem.
        m_problems = m_problems || level == Level::Problem;
        std::printf("%-8s %s: %s\n", words[static_cast<int>(level)], qPrintable(check), qPrintable(printable(text)));
        std::fflush(stdout);
    }
    bool problems() const { return m_problems; }

  private:
    bool m_problems = false;
};

// A word for the shell: as it is when it is safe, else in single quotes.
QString shellWord(const QString& word)
{
    // At least one character is required, so an empty word goes on to the quotes and remains an
    // argument of its own.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:=@%+-]+$"));
    if (safe.match(word).hasMatch())
        return word;
    // A single quote cannot stand inside single quotes, so each one closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// What the checks share: the system's facts, read once.
struct Context {
    // Held by reference, so the request has to outlive the context, as it does within doctor().
    const DoctorRequest& request;
    QString portName;
    // Port::device points into this vector, so it must not change once the port has been looked
    // up.
    std::vector<csp2::SerialDeviceInfo> devices;
    std::optional<hostinfo::Credentials> credentials;
    std::vector<hostinfo::UserEntry> users;
    std::vector<hostinfo::GroupEntry> groups;

    // Empty when the account files do not list the user, which checkAccess() has to know before it
    // names an account in a command. For display, userName() falls back to a text such as "user
    // 1000".
    std::optional<QString> accountName(uint uid) const
    {
        for (const hostinfo::UserEntry& user : users)
            if (user.uid == uid)
                return user.name;
        return std::nullopt;
    }
    QString userName(uint uid) const { return accountName(uid).value_or(QStringLiteral("user %1").arg(uid)); }
    QString groupName(uint gid) const
    {
        for (const hostinfo::GroupEntry& group : groups)
            if (group.gid == gid)
                return group.name;
        return QStringLiteral("group %1").arg(gid);
    }
    // Compares device nodes only, so a caller that has a link must resolve it first.
    const csp2::SerialDeviceInfo* device(const QString& node) const
    {
        for (const csp2::SerialDeviceInfo& info : devices)
            if (info.node == node)
                return &info;
        return nullptr;
    }
};

// The port as the checks see it.
struct Port {
    QString path; // as mapped
    QString node; // the device node that path leads to, as the running system names it
    // Null when Context::devices has no such node. The port may exist all the same, and
    // notASerialPort() then judges it by its mode and its driver.
    const csp2::SerialDeviceInfo* device = nullptr;
    // Unset is what checkExists() reports as a path that does not exist.
    std::optional<hostinfo::FileStatus> status;
};

// With all parts known this gives, for example, "USB 1a2b:3c4d (Maker Adapter), serial number 42";
// parts that are empty are left out together with their punctuation.
QString usbText(const csp2::UsbIdentity& usb)
{
    QString text = QStringLiteral("USB %1:%2").arg(usb.vendorId, usb.productId);
    // Trimming removes the blank that join() leaves when the manufacturer or the product is
    // missing, and leaves nothing at all when both are.
    const QString name = QStringList{usb.manufacturer, usb.product}.join(QLatin1Char(' ')).trimmed();
    if (!name.isEmpty())
        text += QStringLiteral(" (%1)").arg(name);
    if (!usb.serial.isEmpty())
        text += QStringLiteral(", serial number %1").arg(usb.serial);
    return text;
}

// Gives a mapping only when it can be used. A missing mapping and a refused one are both reported
// as a Problem and returned as nullopt, so the caller has one case to test.
std::optional<csp2::PortMap::Resolution> checkMapping(Findings& findings, const Context& context)
{
    const int index = context.request.index;
    const auto mapping = context.request.portMap.resolve(index);
    if (!mapping) {
        // Devices that the system keeps are counted because they explain how serial devices can be
        // present and the port still have none.
        const auto kept = std::count_if(context.devices.begin(), context.devices.end(),
                                        [](const csp2::SerialDeviceInfo& info) { return !info.systemUse.isEmpty(); });
        // The variable's number counts from 1 while the index counts from 0, so index 0 is shown
        // with a 1 after the prefix.
        findings.add(Level::Problem, QStringLiteral("port"),
                     QStringLiteral("nothing maps %1 to a device: no %2%3, no line for it in %4, and %5 serial "
                                    "devices present%6; %7")
                         .arg(context.portName)
                         .arg(QLatin1String(scanlet::portVariablePrefix))
                         .arg(index + 1)
                         .arg(context.request.mapFile)
                         .arg(context.devices.size())
                         .arg(kept ? QStringLiteral(", %1 of them kept by the system for itself (see \"automatic "
                                                    "order\" below)")
                                         .arg(kept)
                                   : QString())
                         .arg(context.request.portMap.howToMap(index)));
        return std::nullopt;
    }
    // A mapping can be there and still carry a reason for its refusal, so this test comes before
    // the path is used.
    if (!mapping->refused.isEmpty()) {
        findings.add(Level::Problem, QStringLiteral("port"),
                     QStringLiteral("cannot look up %1: %2 Make it a text file of lines \"COMn = device\", or "
                                    "remove it")
                         .arg(context.portName, mapping->refused));
        return std::nullopt;
    }
    findings.add(Level::Ok, QStringLiteral("port"),
                 QStringLiteral("%1 is %2 (%3)").arg(context.portName, mapping->path, mapping->origin));
    return mapping;
}

void listDevices(Findings& findings, const Context& context, const Port& port)
{
    if (context.devices.empty()) {
        findings.add(Level::Hint, QStringLiteral("devices"),
                     QStringLiteral("no serial device is present; is the cradle's cable plugged in? "
                                    "(ls /dev/ttyUSB* /dev/ttyACM* shows what the system sees)"));
        return;
    }
    for (const csp2::SerialDeviceInfo& info : context.devices) {
        QStringList parts;
        if (!info.byId.isEmpty())
            parts << info.byId;
        if (info.usb)
            parts << usbText(*info.usb);
        if (!info.driver.isEmpty())
            parts << QStringLiteral("driver %1").arg(info.driver);
        // Without a mapping port.node is empty, so no device is marked with the port's name.
        const QString which = info.node == port.node ? QStringLiteral(" (%1)").arg(context.portName) : QString();
        findings.add(
            Level::Ok, QStringLiteral("device"),
            QStringLiteral("%1%2: %3")
                .arg(info.node, which, parts.isEmpty() ? QStringLiteral("no more is known") : parts.join("; ")));
    }
    // A second pass, so that the list of devices stays in one piece and the hints follow it. They
    // are no more than hints because a kept line matters only if the port is on it, and
    // checkSystemUse() reports that case as a Problem.
    for (const csp2::SerialDeviceInfo& info : context.devices)
        if (!info.systemUse.isEmpty())
            findings.add(Level::Hint, QStringLiteral("automatic order"),
                         QStringLiteral("%1 is left out of the automatic COMn order: %2. Were the cradle on it, "
                                        "free the line first, then map it in %3")
                             .arg(info.node, info.systemUse, context.request.mapFile));
}

// A line the system keeps, mapped by hand: the scanner would share it with the console or a login.
bool checkSystemUse(Findings& findings, const Context& context, const Port& port)
{
    // The result tells doctor() whether to go on and look for programs that hold the port. A
    // device missing from the list has no known system use and passes.
    if (!port.device || port.device->systemUse.isEmpty())
        return true;
    findings.add(Level::Problem, QStringLiteral("in use"),
                 QStringLiteral("%1 maps to %2, which the system keeps for itself: %3. Put the cradle on another "
                                "port, or free this line first")
                     .arg(context.portName, port.node, port.device->systemUse));
    return false;
}

// The by-id name stays the same in any USB socket; ttyUSB0 and the automatic order do not.
void checkStableName(Findings& findings, const Context& context, const Port& port)
{
    // Silent when the path is stable already: the by-id name itself, or /dev/cs1504, the name that
    // the udev rule gives.
    if (!port.device || port.device->byId.isEmpty() || port.path == port.device->byId ||
        port.path == QLatin1String("/dev/cs1504"))
        return;
    findings.add(Level::Hint, QStringLiteral("stable name"),
                 QStringLiteral("to keep %1 on this adapter whichever USB socket it is in, add the line "
                                "\"%1 = %2\" to %3")
                     .arg(context.portName, port.device->byId, context.request.mapFile));
}

// The ids go into a shell command that the user is told to run, so checkUdevRule() offers it only
// for ids of this form: 1a2b passes, 1A2B and 2b do not.
bool isHexId(const QString& id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{4}$"));
    return hex.match(id).hasMatch();
}

// The property counts whether udev has it on the serial device or on the USB device behind it.
bool ignoredByModemManager(const Context& context, const csp2::SerialDeviceInfo& device)
{
    for (const QString& number : {device.deviceNumber, device.usb ? device.usb->deviceNumber : QString()}) {
        const auto properties = csp2::udevProperties(context.request.root, number);
        if (const auto it = properties.find(QStringLiteral("ID_MM_DEVICE_IGNORE"));
            it != properties.end() && it->second == QLatin1String("1"))
            return true;
    }
    return false;
}

// The USB adapter the port stands for, or else the first one present.
const csp2::SerialDeviceInfo* usbAdapter(const Context& context, const Port& port)
{
    // A listed port that is not on USB gives null and no substitute, since advice about some other
    // adapter would not concern it. The search below is for a port that is not in the list or not
    // mapped at all.
    if (port.device)
        return port.device->usb ? port.device : nullptr;
    for (const csp2::SerialDeviceInfo& info : context.devices)
        if (info.usb)
            return &info;
    return nullptr;
}

void checkUdevRule(Findings& findings, const Context& context, const Port& port)
{
    const csp2::SerialDeviceInfo* adapter = usbAdapter(context, port);
    // usbAdapter() returns only devices that have their USB identity, so usb can be read here
    // without a test.
    if (!adapter || !isHexId(adapter->usb->vendorId) || !isHexId(adapter->usb->productId))
        return;
    // The name must exist and also lead to this adapter. With two adapters present /dev/cs1504 may
    // name the other one, and then the hint is still given.
    const bool named = QFileInfo::exists(below(context.request.root, QStringLiteral("/dev/cs1504"))) &&
                       hostinfo::resolve(context.request.root, QStringLiteral("/dev/cs1504")) == adapter->node;
    if (named && ignoredByModemManager(context, *adapter)) {
        findings.add(Level::Ok, QStringLiteral("udev rule"),
                     QStringLiteral("/dev/cs1504 names %1, and ModemManager leaves it alone").arg(adapter->node));
        return;
    }
    const QString installed = QStringLiteral("/etc/udev/rules.d/") + QFileInfo(context.request.udevRule).fileName();
    // The command fills both ids into the rule's template and writes the result through sudo tee,
    // because a plain > would open the file with the user's own rights. The trigger after the
    // reload applies the rule to adapters that are already plugged in.
    const QString command =
        QStringLiteral("sed -e 's/@VENDOR@/%1/g' -e 's/@PRODUCT@/%2/g' %3 | sudo tee %4 >/dev/null && "
                       "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=usb "
                       "--subsystem-match=tty")
            .arg(adapter->usb->vendorId, adapter->usb->productId, shellWord(context.request.udevRule), installed);
    findings.add(Level::Hint, QStringLiteral("udev rule"),
                 QStringLiteral("to name %1 /dev/cs1504 and keep ModemManager away from it (every %2:%3 adapter "
                                "alike), run: %4; then map \"%5 = /dev/cs1504\" in %6")
                     .arg(adapter->node, adapter->usb->vendorId, adapter->usb->productId, command, context.portName,
                          context.request.mapFile));
}

// What the port is when it is no serial port, in words; empty when it is one (or none can say).
QString notASerialPort(const Context& context, const Port& port)
{
    if (port.device) // sysfs lists it among the serial devices
        return {};
    // Needs a status, so checkExists() deals with a missing one before it calls this.
    const hostinfo::FileStatus& file = *port.status;
    if (!file.characterDevice())
        return files::fileKind(file.mode);
    const auto kind = csp2::terminalKind(context.request.root, file.major, file.minor);
    // A port whose driver cannot be told is let through, and so is the slave end of a
    // pseudo-terminal, for which checkHolders() has a wording of its own.
    if (!kind || *kind == QLatin1String("serial") || *kind == QLatin1String("pty:slave"))
        return {};
    // An empty kind is not the same as no kind: it means that no terminal driver has these device
    // numbers, which is enough to refuse the port.
    if (kind->isEmpty())
        return QStringLiteral("the character device %1:%2, which no terminal driver serves (/proc/tty/drivers)")
            .arg(file.major)
            .arg(file.minor);
    return QStringLiteral("a terminal of the kind \"%1\" (/proc/tty/drivers), not a serial line").arg(*kind);
}

// The gate for the access, holder and lock checks: true promises them that port.status is set and
// that nothing speaks against a serial port.
bool checkExists(Findings& findings, const Context& context, const Port& port)
{
    if (!port.status) {
        findings.add(Level::Problem, QStringLiteral("exists"),
                     QStringLiteral("%1 does not exist: the cradle is unplugged, or the name is wrong").arg(port.path));
        return false;
    }
    // Names the node behind a link, as in "/dev/cs1504 (/dev/ttyUSB0)", and is empty when the path
    // is the node itself.
    const QString via = port.node != port.path ? QStringLiteral(" (%1)").arg(port.node) : QString();
    if (const QString kind = notASerialPort(context, port); !kind.isEmpty()) {
        findings.add(Level::Problem, QStringLiteral("exists"),
                     QStringLiteral("%1%2 is not a serial port: it is %3; map %4 to the cradle's serial device, "
                                    "such as /dev/ttyUSB0")
                         .arg(port.path, via, kind, context.portName));
        return false;
    }
    findings.add(Level::Ok, QStringLiteral("exists"),
                 QStringLiteral("%1%2: %3, owner %4, group %5")
                     .arg(port.path, via, port.status->modeText(), context.userName(port.status->uid),
                          context.groupName(port.status->gid)));
    return true;
}

// Tries the permission bits first, then the system's own answer, and only then searches the
// account files for the cause of the refusal, because each cause has a different remedy.
void checkAccess(Findings& findings, const Context& context, const Port& port)
{
    if (!context.credentials) {
        findings.add(Level::Hint, QStringLiteral("access"),
                     QStringLiteral("this process's user and groups cannot be read (/proc/self/status)"));
        return;
    }
    const hostinfo::Credentials& who = *context.credentials;
    const hostinfo::FileStatus& file = *port.status;
    const QString user = context.userName(who.uid);
    if (hostinfo::mayReadWrite(file, who)) {
        // Tested in the order in which the kernel picks a class, so an owner who is also in the
        // file's group reads "as its owner".
        const QString how = who.uid == 0          ? QStringLiteral("as root")
                            : who.uid == file.uid ? QStringLiteral("as its owner")
                            : who.has(file.gid)
                                ? QStringLiteral("through the group %1").arg(context.groupName(file.gid))
                                : QStringLiteral("as anyone may");
        findings.add(Level::Ok, QStringLiteral("access"),
                     QStringLiteral("%1 may open %2 read-write, %3").arg(user, port.path, how));
        return;
    }
    // An access control list may allow what the bits do not; only the running system can say.
    if (context.request.root == QLatin1String("/") && ::access(port.path.toLocal8Bit().constData(), R_OK | W_OK) == 0) {
        findings.add(Level::Ok, QStringLiteral("access"),
                     QStringLiteral("%1 may open %2 read-write, through an access control list").arg(user, port.path));
        return;
    }
    const QString group = context.groupName(file.gid);
    // The name to give adduser; the shell knows it when the account files do not.
    const QString account = context.accountName(who.uid).value_or(QStringLiteral("$USER"));
    // Joining the group helps only if it has both read and write: 0660 & 060 is 060, but 0640 &
    // 060 is 040. Group 0 is left out, so that nobody is told to join root's group.
    const bool groupMay = file.gid != 0 && (file.mode & 060) == 060;
    bool listed = false;
    for (const hostinfo::GroupEntry& entry : context.groups)
        if (entry.gid == file.gid && entry.members.contains(user))
            listed = true;
    // A user's primary group stands in the user's own entry and need not be repeated in the
    // group's list of members, so both places are searched.
    for (const hostinfo::UserEntry& entry : context.users)
        if (entry.uid == who.uid && entry.gid == file.gid)
            listed = true;
    // The rights this process actually has were refused above. If the account files list the user
    // in the group all the same, they are ahead of the session, and a new login is the remedy, not
    // another adduser.
    if (groupMay && listed) {
        findings.add(Level::Problem, QStringLiteral("access"),
                     QStringLiteral("%1 was added to the group %2 after this login: /etc/group lists it, but this "
                                    "session does not have it yet; log out and in again (or, for one shell: "
                                    "newgrp %2)")
                         .arg(user, group));
    } else if (groupMay) {
        findings.add(Level::Problem, QStringLiteral("access"),
                     QStringLiteral("%1 may not open %2 read-write: it is for the group %3 (%4), and %1 is not in "
                                    "it; run: sudo adduser %5 %3, then log out and in again")
                         .arg(user, port.path, group, file.modeText(), account));
    } else {
        findings.add(Level::Problem, QStringLiteral("access"),
                     QStringLiteral("%1 may not open %2 read-write (%3, owner %4, group %5) and no group may; a udev "
                                    "rule can give it GROUP=\"dialout\", MODE=\"0660\", and then: sudo adduser %6 "
                                    "dialout")
                         .arg(user, port.path, file.modeText(), context.userName(file.uid), group, account));
    }
}

void checkHolders(Findings& findings, const Context& context, const Port& port)
{
    // Looks for the resolved node and not for the mapped path, which may be a link. The deadline
    // bounds what the search can cost on a system with many processes.
    const hostinfo::ProcessScan scan =
        hostinfo::processesHolding(context.request.root, {port.node}, QDeadlineTimer(kProcessScanTime));
    const bool pseudoTerminal = port.node.startsWith(QLatin1String("/dev/pts/"));
    // The holder of a pseudo-terminal gets a Hint because the port needs a program at its other
    // end; a Problem here would keep the scanner behind it from being asked. Any other holder,
    // ModemManager included, is a Problem.
    for (const hostinfo::ProcessInfo& process : scan.processes) {
        if (pseudoTerminal)
            findings.add(Level::Hint, QStringLiteral("in use"),
                         QStringLiteral("%1 (pid %2) has %3 open; a pseudo-terminal is held so by the program at "
                                        "its other end")
                             .arg(process.name)
                             .arg(process.pid)
                             .arg(port.node));
        else if (process.name == QLatin1String("ModemManager"))
            findings.add(Level::Problem, QStringLiteral("in use"),
                         QStringLiteral("ModemManager (pid %1) has %2 open, looking for a modem there as it does for "
                                        "a few seconds after a device appears; run the doctor again shortly, and see "
                                        "the ModemManager line")
                             .arg(process.pid)
                             .arg(port.node));
        else
            findings.add(Level::Problem, QStringLiteral("in use"),
                         QStringLiteral("%1 (pid %2) has %3 open: close that program, or stop it (kill %2)")
                             .arg(process.name)
                             .arg(process.pid)
                             .arg(port.node));
    }
    // This speaks for the processes that could be looked at. The two hints that follow say when
    // some could not, and being hints they do not hold back the question to the scanner.
    if (scan.processes.empty())
        findings.add(Level::Ok, QStringLiteral("in use"),
                     QStringLiteral("no other program has %1 open").arg(port.node));
    if (scan.hidden > 0)
        findings.add(Level::Hint, QStringLiteral("in use"),
                     QStringLiteral("the open files of %1 processes of other users are hidden from this user; "
                                    "sudo fuser -v %2 shows them all")
                         .arg(scan.hidden)
                         .arg(port.node));
    if (!scan.complete)
        findings.add(Level::Hint, QStringLiteral("in use"),
                     QStringLiteral("the look through the running processes stopped after %1 s; sudo fuser -v %2 "
                                    "shows them all")
                         .arg(std::chrono::seconds(kProcessScanTime).count())
                         .arg(port.node));
}

// Whether these credentials may delete a file of that folder: write and search on the folder
// and, where it is sticky (as /run/lock is), owning the file or the folder.
bool mayRemove(const hostinfo::FileStatus& folder, const hostinfo::FileStatus& file, const hostinfo::Credentials& who)
{
    if (who.uid == 0)
        return true;
    // One class alone decides, the first that fits, so an owner without write permission is not
    // helped by what the group may do. The shift moves the needed 03 to that class: 0300 for the
    // owner, 030 for the group, 03 for others.
    const uint shift = who.uid == folder.uid ? 6 : who.has(folder.gid) ? 3 : 0;
    const uint needed = (S_IWOTH | S_IXOTH) << shift;
    if ((folder.mode & needed) != needed)
        return false;
    // In a folder with mode 01777 owned by root, user 1000 passes the test of the bits but may
    // remove only files of their own. Without the sticky bit the folder's permissions are enough.
    return !(folder.mode & S_ISVTX) || who.uid == file.uid || who.uid == folder.uid;
}

// A lock file left by a program that has ended is what every serial program's open removes; the
// doctor only says so, and its own question to the scanner is such an open.
void checkLock(Findings& findings, const Context& context, const Port& port)
{
    const QString root = context.request.root;
    const auto lock = csp2::portLock(root, port.node);
    // Without a lock there is nothing to tell, so not even an Ok is printed.
    if (!lock)
        return;
    if (lock->running) {
        // The name the process has now comes first; the one recorded in the lock serves when /proc
        // gives none.
        const QString name = hostinfo::attribute(below(root, QStringLiteral("/proc/%1/comm").arg(lock->pid)));
        findings.add(Level::Problem, QStringLiteral("lock"),
                     QStringLiteral("%1 (pid %2) holds the lock file %3, so opening %4 fails as busy while it runs: "
                                    "close that program")
                         .arg(name.isEmpty() ? lock->program : name)
                         .arg(lock->pid)
                         .arg(lock->file, port.node));
        return;
    }
    const QString left = QStringLiteral("the lock file %1 was left by process %2%3, which no longer runs")
                             .arg(lock->file)
                             .arg(lock->pid)
                             .arg(lock->program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(lock->program));
    // Removing a file depends on its folder as well, so both are looked up. If any of these facts
    // is missing, the milder hint below is given instead of a Problem that could not be shown to
    // be true.
    const auto folder = hostinfo::fileStatus(root, QFileInfo(lock->file).path());
    const auto file = hostinfo::fileStatus(root, lock->file);
    if (context.credentials && folder && file && !mayRemove(*folder, *file, *context.credentials)) {
        findings.add(Level::Problem, QStringLiteral("lock"),
                     QStringLiteral("%1, and %2 may not remove it, so %3 reads as busy: sudo rm %4")
                         .arg(left, context.userName(context.credentials->uid), port.node, shellWord(lock->file)));
        return;
    }
    // A Hint and not a Problem, because a Problem would prevent the very opening that clears the
    // file away.
    findings.add(Level::Hint, QStringLiteral("lock"),
                 QStringLiteral("%1; opening the port removes it, as every serial program's open does (the window's "
                                "Open, scanlet-cli, and the doctor's own question to the scanner)")
                     .arg(left));
}

// Gives the process ids as the messages show them, such as "812, 977".
QString pids(const hostinfo::ProcessScan& scan)
{
    QStringList list;
    for (const hostinfo::ProcessInfo& process : scan.processes)
        list << QString::number(process.pid);
    return list.join(QStringLiteral(", "));
}

void checkModemManager(Findings& findings, const Context& context, const Port& port)
{
    const hostinfo::ProcessScan running = hostinfo::processesNamed(context.request.root, QStringLiteral("ModemManager"),
                                                                   QDeadlineTimer(kProcessScanTime));
    if (running.processes.empty()) {
        findings.add(Level::Ok, QStringLiteral("ModemManager"), QStringLiteral("not running"));
        return;
    }
    // A port without a listed device has no udev properties to look up here, so it gets the
    // general hint below.
    if (port.device && ignoredByModemManager(context, *port.device)) {
        findings.add(Level::Ok, QStringLiteral("ModemManager"),
                     QStringLiteral("runs (pid %1) and leaves %2 alone (udev: ID_MM_DEVICE_IGNORE=1)")
                         .arg(pids(running), port.node));
        return;
    }
    // Running is only a Hint. That ModemManager has this port open at the moment is for
    // checkHolders() to report, as a Problem.
    findings.add(Level::Hint, QStringLiteral("ModemManager"),
                 QStringLiteral("runs (pid %1) and opens each new serial device for a few seconds to look for a "
                                "modem; the udev property ID_MM_DEVICE_IGNORE=1 on the adapter keeps it away (the "
                                "udev rule does that), or, with no modem here: sudo systemctl disable --now "
                                "ModemManager")
                     .arg(pids(running)));
}

void checkBrltty(Findings& findings, const Context& context, const Port& port)
{
    const QString root = context.request.root;
    bool installed = false;
    // Fixed folders below the root are searched, and not PATH, which belongs to the running system
    // and says nothing about another root.
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"})
        installed =
            installed || QFileInfo::exists(below(root, QString::fromLatin1(folder) + QStringLiteral("/brltty")));
    if (!installed) {
        findings.add(Level::Ok, QStringLiteral("brltty"), QStringLiteral("not installed"));
        return;
    }
    const std::vector<csp2::UsbIdentity> claimed = csp2::usbDevicesClaimedByPrograms(root);
    const hostinfo::ProcessScan running =
        hostinfo::processesNamed(root, QStringLiteral("brltty"), QDeadlineTimer(kProcessScanTime));
    // The claimed adapters come without the name of the program that holds them, so brltty is
    // named as the holder only while it is also seen running.
    if (claimed.empty() || running.processes.empty()) {
        findings.add(Level::Ok, QStringLiteral("brltty"), QStringLiteral("installed, and holds no USB adapter"));
        return;
    }
    // It is what blocks the port when the port's device is gone; otherwise it took another adapter.
    const Level level = port.status ? Level::Hint : Level::Problem;
    for (const csp2::UsbIdentity& usb : claimed)
        findings.add(level, QStringLiteral("brltty"),
                     QStringLiteral("brltty (pid %1) has taken the %2 for a braille display, so no serial device "
                                    "serves it; with no braille display here: sudo apt-get remove brltty, then plug "
                                    "the cradle in again")
                         .arg(pids(running), usbText(usb)));
}

// Changes to the larger unit only from two of it on, so the number stays telling: 119 gives "119
// s", 120 "2 min", 7199 "119 min", 7200 "2 h" and 172800 "2 days". Division drops the rest, so 179
// is "2 min" too. The sign must be gone before the call.
QString duration(qint64 seconds)
{
    if (seconds < 120)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 2 * 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 2 * 86400)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 days").arg(seconds / 86400);
}

int askScanner(Findings& findings, const Library& lib, const Context& context, const Port& port)
{
    // The library opens the device the checks looked at.
    csp2::PortMap map({}, {}, {}, [] { return std::vector<csp2::SerialDevice>{}; });
    // The map is built with an empty list of devices, so this pinned path is what it has to offer.
    // The path is taken below the root, just as the checks took it.
    map.pin(context.request.index, below(context.request.root, port.path), QStringLiteral("checked by the doctor"));
    // This replaces the map of the library object itself, so it has to happen before openPort().
    csp2::library().setPortMap(std::move(map));
    csp2::ClockBytes clock{};
    ScannerFacts facts;
    try {
        // The port is opened first because the reads depend on it. A Failure thrown at any of
        // these steps skips the rest, is printed as a Problem, and its own status becomes the
        // doctor's.
        check(lib.openPort(context.request.index), "opening the port");
        facts = readScannerFacts(lib);
        check(lib.readClock(clock.data()), "reading the clock");
    } catch (const Failure& failure) {
        findings.add(Level::Problem, QStringLiteral("scanner"), failure.message());
        return failure.status();
    }
    findings.add(Level::Ok, QStringLiteral("scanner"),
                 QStringLiteral("device ID %1, software version %2, %3 barcodes")
                     .arg(QString(facts.deviceId).remove(QLatin1Char(' ')), facts.softwareVersion)
                     .arg(facts.barcodes));
    const QDateTime scanner = clockTime(clock);
    // The port is quoted where necessary, so that the command can be pasted into a shell as
    // printed.
    const QString setIt =
        QStringLiteral("set it with: scanlet-cli --port %1 set-time").arg(shellWord(context.request.port));
    // Clock bytes that make no valid date have no distance to the computer's time, so what the
    // scanner holds is shown as it is. The scanner did answer, so the status is still kOk.
    if (!scanner.isValid()) {
        findings.add(Level::Hint, QStringLiteral("clock"),
                     QStringLiteral("the scanner holds %1; %2").arg(clockText(clock), setIt));
        return kOk;
    }
    // Positive when the scanner is ahead. With the computer at 12:00:00 and the scanner at
    // 12:01:30 this is 90, which prints as "90 s ahead of this computer's" and, being over the
    // tolerance, becomes a Hint; exactly 60 would still be Ok.
    const qint64 ahead = QDateTime::currentDateTime().secsTo(scanner);
    const QString drift = ahead == 0 ? QStringLiteral("the same as this computer's")
                                     : QStringLiteral("%1 %2 this computer's")
                                           .arg(duration(std::abs(ahead)),
                                                ahead > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"));
    if (std::abs(ahead) > kClockTolerance)
        findings.add(Level::Hint, QStringLiteral("clock"),
                     QStringLiteral("%1, %2; %3").arg(clockText(clock), drift, setIt));
    else
        findings.add(Level::Ok, QStringLiteral("clock"), QStringLiteral("%1, %2").arg(clockText(clock), drift));
    return kOk;
}

} // namespace

int doctor(const Library& lib, const DoctorRequest& request)
{
    const QString root = request.root;
    // Devices and accounts are read before the first check, so that the checks agree with one
    // another even if something is plugged in meanwhile.
    Context context{request,
                    csp2::portName(request.index),
                    csp2::serialDevices(root),
                    hostinfo::processCredentials(root),
                    hostinfo::readUsers(root),
                    hostinfo::readGroups(root)};
    Findings findings;
    const auto mapping = checkMapping(findings, context);
    // Without a mapping this stays empty: no path, no node, no device, no status. The checks that
    // run in any case, for the devices, the udev rule, ModemManager and brltty, have to cope with
    // that.
    Port port;
    if (mapping) {
        port.path = mapping->path;
        // The mapped path may be a link such as /dev/cs1504, while the device list goes by nodes,
        // so it is resolved before the lookup.
        port.node = hostinfo::resolve(root, port.path);
        port.device = context.device(port.node);
        port.status = hostinfo::fileStatus(root, port.path);
    }
    listDevices(findings, context, port);
    if (mapping)
        checkStableName(findings, context, port);
    checkUdevRule(findings, context, port);
    if (mapping && checkExists(findings, context, port)) {
        checkAccess(findings, context, port);
        // For a line that the system keeps, the cause and the remedy have just been given, so its
        // holders are not listed on top. The lock file is looked at either way.
        if (checkSystemUse(findings, context, port))
            checkHolders(findings, context, port);
        checkLock(findings, context, port);
    }
    // These two run even when the device is missing, for that is when brltty may be the reason.
    checkModemManager(findings, context, port);
    checkBrltty(findings, context, port);
    // Tested only after the checks are through, so that one run shows the problems together and
    // not just the first.
    if (findings.problems()) {
        findings.add(Level::Hint, QStringLiteral("scanner"),
                     QStringLiteral("not asked: mend the problems above first, then run the doctor again"));
        return kPortFailure;
    }
    return askScanner(findings, lib, context, port);
}
