// Which programs run, and which of them hold a device open, from /proc below a root folder ("/"
// on a running system). A scan ends at its deadline, so a system with very many processes
// cannot hold it up; it then says it is incomplete.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace hostinfo
{

struct ProcessInfo {
    qint64 pid = 0;
    QString name; // /proc/PID/comm: the program's name, at most 15 characters
};

struct ProcessScan {
    std::vector<ProcessInfo> processes;
    int hidden = 0;       // processes whose open files this user may not see (another user's)
    bool complete = true; // false when the deadline ended the scan
};

// The processes other than this one with any of paths open (as their /proc/PID/fd links name
// them: give the device node, not a link to it).
ProcessScan processesHolding(const QString& root, const QStringList& paths, QDeadlineTimer deadline);

// The processes whose program is name.
ProcessScan processesNamed(const QString& root, const QString& name, QDeadlineTimer deadline);

// The processes whose controlling terminal is a device, by the device's number ("4:65", as sysfs
// writes it): a getty or a login shell has its line so; a serial program opens its device without
// taking it as its terminal. The first process found for each.
std::map<QString, ProcessInfo> terminalHolders(const QString& root, QDeadlineTimer deadline);

} // namespace hostinfo
