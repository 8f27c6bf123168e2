// The serial devices the kernel shows in sysfs, with what tells them apart: the stable name udev
// gives them under /dev/serial/by-id, a USB adapter's identity and the driver. Everything is read
// below root: "/" on a running system, a folder of the same layout in a test.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace csp2
{

struct UsbIdentity {
    QString vendorId;  // "067b"
    QString productId; // "2303"
    QString manufacturer;
    QString product;
    QString serial;
    QString node;         // /dev/bus/usb/001/004
    QString deviceNumber; // "189:3": the USB device's key in udev's database
};

struct SerialDeviceInfo {
    QString node;         // /dev/ttyUSB0
    QString byId;         // /dev/serial/by-id/...; empty when udev made none
    QString driver;       // pl2303, cdc_acm, serial
    QString deviceNumber; // "188:0": the device's key in udev's database
    std::optional<UsbIdentity> usb;
    // Why the system keeps the line for itself, in words: it is the active console, or a login
    // program (getty) has it as its terminal. Empty when it is free for a scanner.
    QString systemUse;
};

// Every tty with a device behind it, except a serial port the kernel knows has no UART; in the
// order of their names.
std::vector<SerialDeviceInfo> serialDevices(const QString& root);

// USB devices with an interface that a program holds through usbfs instead of a kernel driver
// (as brltty takes some USB-serial adapters for braille displays).
std::vector<UsbIdentity> usbDevicesClaimedByPrograms(const QString& root);

// The kind of terminal driver that serves the character device major:minor, as /proc/tty/drivers
// names it: "serial" (a serial port, a USB adapter), "pty:slave" (a pseudo-terminal), "console"
// or "system:..." for the others; empty when no terminal driver serves it (/dev/null), nullopt
// when the list cannot be read.
std::optional<QString> terminalKind(const QString& root, uint major, uint minor);

// The properties udev recorded for a device: the "E:" lines of /run/udev/data/cMAJOR:MINOR.
std::map<QString, QString> udevProperties(const QString& root, const QString& deviceNumber);

} // namespace csp2
