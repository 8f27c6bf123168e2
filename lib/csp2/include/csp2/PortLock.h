// The UUCP-style lock file (LCK..ttyUSB0) that serial programs, QSerialPort among them, keep in
// the system's lock folder while they hold a device, and who left it. Read below a root folder
// ("/" on a running system, a folder of the same layout in a test); nothing is changed.
#pragma once

#include <QString>

#include <optional>

namespace csp2
{

struct PortLock {
    QString file;    // as the running system names it: /var/lock/LCK..ttyUSB0
    qint64 pid = 0;  // the process that took it
    QString program; // as the lock file names it; may be empty
    bool running = false;
};

// The lock file of device (its node, links followed: /dev/ttyUSB0) where QSerialPort looks for it,
// if one is there and names a process.
std::optional<PortLock> portLock(const QString& root, const QString& device);

} // namespace csp2
