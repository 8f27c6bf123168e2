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
    for (const char* folder : {"/var/lock", "/run/lock", "/tmp"}) {
        const QString file = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        // Qt's lock files hold the pid, the program and the host, a line each; the older
        // programs' hold the pid alone, in ASCII padded with spaces.
        const QList<QByteArray> lines = readBounded(below(root, file), 4096).split('\n');
        bool number = false;
        const qint64 pid = lines.first().trimmed().toLongLong(&number);
        if (!number || pid <= 0)
            continue;
        return PortLock{file, pid, QString::fromUtf8(lines.value(1).trimmed()), processRuns(root, pid)};
    }
    return std::nullopt;
}

} // namespace csp2
