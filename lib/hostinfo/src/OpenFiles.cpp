/*
 * Walks the numbered folders of /proc through eachProcess(), which hands each one to a lambda of
 * the function that called it. A return inside such a lambda ends only the visit to that process;
 * the walk itself stops early at the deadline. A process may exit during the walk: its files then
 * read as empty, and the visit finds nothing.
 */
#include "hostinfo/OpenFiles.h"

#include "hostinfo/SystemFiles.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace hostinfo
{

namespace
{

// Calls visit(pid, folder) for each process below root; false when the deadline cut the walk short.
template <typename Visit> bool eachProcess(const QString& root, QDeadlineTimer deadline, Visit visit)
{
    const QDir proc(below(root, QStringLiteral("/proc")));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // Checked between processes, so a visit that has begun runs to its end even past the
        // deadline.
        if (deadline.hasExpired())
            return false;
        visit(pid, proc.filePath(entry));
    }
    return true;
}

ProcessInfo processAt(qint64 pid, const QString& folder)
{
    return {pid, attribute(folder + QStringLiteral("/comm"))};
}

} // namespace

ProcessScan processesHolding(const QString& root, const QStringList& paths, QDeadlineTimer deadline)
{
    ProcessScan scan;
    const qint64 self = ::getpid();
    scan.complete = eachProcess(root, deadline, [&](qint64 pid, const QString& folder) {
        if (pid == self)
            return;
        const QDir fds(folder + QStringLiteral("/fd"));
        if (!fds.isReadable()) {
            // A kernel thread (no command line) holds no device worth naming.
            if (!readBounded(folder + QStringLiteral("/cmdline"), 1).isEmpty())
                ++scan.hidden;
            return;
        }
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            // The first match ends the visit, so a process with several descriptors on these paths
            // is listed once.
            if (paths.contains(target)) {
                scan.processes.push_back(processAt(pid, folder));
                return;
            }
        }
    });
    return scan;
}

ProcessScan processesNamed(const QString& root, const QString& name, QDeadlineTimer deadline)
{
    ProcessScan scan;
    scan.complete = eachProcess(root, deadline, [&](qint64 pid, const QString& folder) {
        if (ProcessInfo process = processAt(pid, folder); process.name == name)
            scan.processes.push_back(std::move(process));
    });
    return scan;
}

std::map<QString, ProcessInfo> terminalHolders(const QString& root, QDeadlineTimer deadline)
{
    std::map<QString, ProcessInfo> holders;
    eachProcess(root, deadline, [&](qint64 pid, const QString& folder) {
        // "PID (NAME) STATE PPID PGRP SESSION TTY_NR ...": the name may hold spaces and brackets.
        const QByteArray stat = readBounded(folder + QStringLiteral("/stat"), 4096);
        // The last bracket ends the name, even if the name holds brackets itself. Counted after
        // it, STATE is field 0 and TTY_NR field 4.
        const qsizetype end = stat.lastIndexOf(')');
        if (end < 0)
            return;
        const QList<QByteArray> fields = stat.mid(end + 1).simplified().split(' ');
        const qint64 tty = fields.value(4).toLongLong();
        // 0 means that the process has no controlling terminal; a line too short to have the field
        // gives 0 as well.
        if (tty <= 0)
            return;
        // The minor number is split around the major: bits 0 to 7 and, from bit 20 up, its higher
        // part. A value of 1089 (0x441) gives major 4 and minor 65, so "4:65".
        const qint64 major = (tty >> 8) & 0xfff, minor = (tty & 0xff) | ((tty >> 12) & 0xfff00);
        holders.try_emplace(QStringLiteral("%1:%2").arg(major).arg(minor), processAt(pid, folder));
    });
    return holders;
}

} // namespace hostinfo
