/*
 * Lists the serial ports of a Linux system by reading sysfs, /proc, /dev and udev's data below a
 * given root, which lets another folder tree stand in for the live system. serialDevices() gathers
 * each port's node, driver, USB identity and by-id name, then marks the ports that the system
 * itself uses. The other functions answer narrower questions: which USB devices programs drive
 * through usbfs, what kind of terminal a device number is, and what udev noted about it. Paths are
 * opened below root, while device nodes are reported without it.
 */
#include "csp2/SerialDevices.h"

#include "hostinfo/OpenFiles.h"
#include "hostinfo/SystemFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace csp2
{

using namespace hostinfo;

namespace
{

// The USB device a sysfs device belongs to: the nearest folder above it with an idVendor.
std::optional<UsbIdentity> usbIdentity(const QString& root, QString folder)
{
    const QString devices = below(root, QStringLiteral("/sys/devices"));
    // The slash stops the walk at /sys/devices itself, so a port that is not on USB ends with no
    // identity. For a USB adapter the walk climbs from .../1-2/1-2:1.0/ttyUSB0 to .../1-2, which
    // holds the idVendor.
    while (folder.startsWith(devices + QLatin1Char('/'))) {
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor"))) {
            UsbIdentity usb;
            usb.vendorId = attribute(folder + QStringLiteral("/idVendor"));
            usb.productId = attribute(folder + QStringLiteral("/idProduct"));
            usb.manufacturer = attribute(folder + QStringLiteral("/manufacturer"));
            usb.product = attribute(folder + QStringLiteral("/product"));
            usb.serial = attribute(folder + QStringLiteral("/serial"));
            usb.deviceNumber = attribute(folder + QStringLiteral("/dev"));
            const int bus = attribute(folder + QStringLiteral("/busnum")).toInt();
            const int number = attribute(folder + QStringLiteral("/devnum")).toInt();
            // A number that is missing or unreadable converts to 0, and the node then stays empty.
            // Bus 1 and device 5 give /dev/bus/usb/001/005.
            if (bus > 0 && number > 0)
                usb.node = QStringLiteral("/dev/bus/usb/%1/%2")
                               .arg(bus, 3, 10, QLatin1Char('0'))
                               .arg(number, 3, 10, QLatin1Char('0'));
            return usb;
        }
        folder = QFileInfo(folder).path();
    }
    return std::nullopt;
}

// The driver serving a tty's device. The serial core puts a port and a controller of its own
// (drivers "port" and "ctrl") between a UART and its tty; the UART's driver says more.
QString driverOf(QString device)
{
    // Three levels are enough for the port, its controller and the UART above them. Another name,
    // even an empty one, ends the walk at once.
    for (int level = 0; level < 3; ++level) {
        const QString driver = linkName(device + QStringLiteral("/driver"));
        if (driver != QLatin1String("port") && driver != QLatin1String("ctrl"))
            return driver;
        device = QFileInfo(device).path();
    }
    return {};
}

// The by-id links of the devices below root, by the device node they lead to.
std::map<QString, QString> byIdNames(const QString& root)
{
    std::map<QString, QString> names;
    const QDir folder(below(root, QStringLiteral("/dev/serial/by-id")));
    // QDir counts links to device nodes as system files, so without QDir::System they would not be
    // listed.
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink())
            continue;
        // The key must equal SerialDeviceInfo::node, which is written without root, so root is
        // taken off the link before it is followed.
        const QString target = resolve(root, above(root, link.absoluteFilePath()));
        // The links come sorted by name, so when several lead to one node the first name is kept.
        if (!target.isEmpty() && !names.count(target))
            names[target] = above(root, link.absoluteFilePath());
    }
    return names;
}

// How long the look for login programs' terminals may take.
constexpr auto kTerminalScanTime = std::chrono::seconds(1);

// Says why the system keeps a line: the kernel's console, or a login program's terminal.
void markSystemUse(const QString& root, std::vector<SerialDeviceInfo>& devices)
{
    // The file can name several consoles in one line: "tty0 ttyS0" gives two names, without /dev/,
    // which is why the bare file name is compared below.
    const QStringList consoles = attribute(below(root, QStringLiteral("/sys/class/tty/console/active")))
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Looking through the processes for their terminals can be slow on a busy system, so the
    // deadline bounds it.
    const auto holders = terminalHolders(root, QDeadlineTimer(kTerminalScanTime));
    for (SerialDeviceInfo& info : devices) {
        // The console is tested first, so a port that is both console and login terminal gets the
        // console's reason.
        if (consoles.contains(QFileInfo(info.node).fileName()))
            info.systemUse = QStringLiteral("it is the system's console (/sys/class/tty/console/active), where the "
                                            "kernel writes its messages and a login may wait (the kernel's console= "
                                            "option moves it)");
        else if (const auto it = holders.find(info.deviceNumber); it != holders.end() && !info.deviceNumber.isEmpty())
            info.systemUse = QStringLiteral("%1 (pid %2) has it as its terminal, so a login or a shell runs on it (a "
                                            "getty of systemd's stops with: sudo systemctl disable --now "
                                            "serial-getty@%3)")
                                 .arg(it->second.name)
                                 .arg(it->second.pid)
                                 .arg(QFileInfo(info.node).fileName());
    }
}

} // namespace

std::vector<SerialDeviceInfo> serialDevices(const QString& root)
{
    std::vector<SerialDeviceInfo> found;
    const std::map<QString, QString> byId = byIdNames(root);
    const QDir ttys(below(root, QStringLiteral("/sys/class/tty")));
    // Sorting by name puts ttyUSB10 before ttyUSB2; PortMap::ordered() sorts again by number.
    for (const QString& name : ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString tty = ttys.filePath(name);
        const QFileInfo device(tty + QStringLiteral("/device"));
        if (!device.exists())
            continue; // a virtual terminal, a pseudo-terminal, the console
        // A serial port the kernel reserved but found no UART behind (type 0: unknown).
        if (const QString type = attribute(tty + QStringLiteral("/type")); type == QLatin1String("0"))
            continue;
        SerialDeviceInfo info;
        info.node = QStringLiteral("/dev/") + name;
        info.deviceNumber = attribute(tty + QStringLiteral("/dev"));
        // The links must be resolved first, because driverOf() and usbIdentity() climb by cutting
        // off the last folder. From /sys/class/tty/ttyUSB0/device that would lead into the class
        // folder, not to the adapter.
        const QString deviceFolder = device.canonicalFilePath();
        info.driver = driverOf(deviceFolder);
        info.usb = usbIdentity(root, deviceFolder);
        if (const auto it = byId.find(info.node); it != byId.end())
            info.byId = it->second;
        found.push_back(std::move(info));
    }
    // Without a port there is nothing to mark, so the scan for terminals is spared.
    if (!found.empty())
        markSystemUse(root, found);
    return found;
}

// Finds the USB devices with an interface bound to usbfs, the driver the kernel shows when a
// program has claimed the interface from user space. No tty of the kernel's serves such an
// interface, so serialDevices() does not show it.
std::vector<UsbIdentity> usbDevicesClaimedByPrograms(const QString& root)
{
    std::vector<UsbIdentity> claimed;
    std::vector<QString> seen;
    const QDir usb(below(root, QStringLiteral("/sys/bus/usb/devices")));
    for (const QString& name : usb.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Interfaces are named BUS-PORT:CONFIG.INTERFACE.
        if (!name.contains(QLatin1Char(':')) || linkName(usb.filePath(name) + QStringLiteral("/driver")) != "usbfs")
            continue;
        // The entry is a link to the interface's folder, which lies inside its device's folder:
        // .../1-2/1-2:1.0 gives .../1-2.
        const QString device = QFileInfo(QFileInfo(usb.filePath(name)).canonicalFilePath()).path();
        // A device with two claimed interfaces comes up twice but is reported once.
        if (std::find(seen.begin(), seen.end(), device) != seen.end())
            continue;
        seen.push_back(device);
        if (auto identity = usbIdentity(root, device))
            claimed.push_back(std::move(*identity));
    }
    return claimed;
}

// Tells three cases apart: nullopt when the driver table is empty or could not be read, an empty
// string when no driver covers the number, and otherwise the kind, such as "serial".
std::optional<QString> terminalKind(const QString& root, uint major, uint minor)
{
    const QByteArray drivers = readBounded(below(root, QStringLiteral("/proc/tty/drivers")));
    if (drivers.isEmpty())
        return std::nullopt;
    // "serial_8250  /dev/ttyS  4  64-111  serial": name, node prefix, major, minors, kind.
    for (const QByteArray& line : drivers.split('\n')) {
        // simplified() turns the padding between columns into single spaces, so that the split
        // gives no empty fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields[2].toUInt() != major)
            continue;
        const QList<QByteArray> range = fields[3].split('-');
        bool first = false, last = false;
        // A lone minor has no dash, so first and last are the same field and the range holds one
        // number. With "64-111", minor 65 matches and 112 does not.
        const uint from = range.first().toUInt(&first);
        const uint to = range.last().toUInt(&last);
        if (first && last && minor >= from && minor <= to)
            return QString::fromUtf8(fields[4]);
    }
    return QString();
}

// Reads what udev recorded for a character device, named by its number: "188:0" is kept in
// /run/udev/data/c188:0. The result is empty when the number is, or when the file has no property
// lines.
std::map<QString, QString> udevProperties(const QString& root, const QString& deviceNumber)
{
    std::map<QString, QString> properties;
    if (deviceNumber.isEmpty())
        return properties;
    const QByteArray data = readBounded(below(root, QStringLiteral("/run/udev/data/c") + deviceNumber));
    for (const QByteArray& line : data.split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const qsizetype equals = line.indexOf('=');
        // The name starts after "E:", at index 2, so this drops lines with no '=' and lines with
        // an empty name. The first '=' splits the line, and a value may contain more: "E:A=b=c"
        // gives "b=c" for A.
        if (equals > 2)
            properties[QString::fromUtf8(line.mid(2, equals - 2))] = QString::fromUtf8(line.mid(equals + 1));
    }
    return properties;
}

} // namespace csp2
