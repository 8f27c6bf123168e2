#include "csp2/PortLock.h"

#include "hostinfo/SystemFiles.h"

#include <QFileInfo>
#include <QList>

#include <signal.h>

#include <cerrno>

namespace csp2
{

using namespace hostinfo;

namespace
{

bool processRuns(const QString& root, qint64 pid)
{
    if (pid <= 0)
        return false;
    if (root == QLatin1String("/") || root.isEmpty())
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return QFileInfo::exists(below(root, QStringLiteral("/proc/%1").arg(pid)));
}

} // namespace

std::optional<PortLock> portLock(const QString& root, const QString& device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Where QSerialPort keeps it: the first of these folders that may be read and that holds the
    // file or may take it.
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QFileInfo place(below(root, QString::fromLatin1(folder)));
        if (!place.isDir() || !place.isReadable())
            continue;
        const QString file = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(below(root, file))) {
            if (place.isWritable())
                break;
            continue;
        }
        // Qt's lock files hold the pid, the program and the host, a line each; the older
        // programs' hold the pid alone, in ASCII padded with spaces.
        const QList<QByteArray> lines = readBounded(below(root, file), 4096).split('\n');
        bool number = false;
        const qint64 pid = lines.first().trimmed().toLongLong(&number);
        if (!number || pid <= 0)
            break;
        return PortLock{file, pid, QString::fromUtf8(lines.value(1).trimmed()), processRuns(root, pid)};
    }
    return std::nullopt;
}

} // namespace csp2
