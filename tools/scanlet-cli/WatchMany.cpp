/*
 * Keeps one child process running for each port, each child being this same program started with a
 * single --port. Once a second the loop collects the children that ended, starts those that are
 * due and sleeps. The map of watchers carries each port's process and restart time from one round
 * to the next. A stop signal ends the loop, after which the children are told to end and waited
 * for.
 */
#include "WatchMany.h"

#include "Failure.h"
#include "Watch.h"

#include "csp2/PortMap.h"
#include "scanlet/PortMap.h"
#include "scanlet/StopSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// A watcher that ended by itself (its port refused, say) is started again after this long.
constexpr auto kRestartPause = std::chrono::seconds(10);

void note(const QString& line)
{
    std::fprintf(stderr, "scanlet-cli watch: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// A pid of -1 means that no process runs for the port. The default restartAt is the clock's epoch,
// already past, so a new port is served at once.
struct Watcher {
    pid_t pid = -1;
    Clock::time_point restartAt{};
};

class Supervisor
{
  public:
    explicit Supervisor(const WatchManyRequest& request) : m_request(request) {}

    int run()
    {
        note(m_request.all ? QStringLiteral("watching every serial port that appears; stop with Ctrl-C or SIGTERM")
                           : QStringLiteral("watching %1; stop with Ctrl-C or SIGTERM")
                                 .arg(m_request.ports.join(QStringLiteral(", "))));
        while (!scanlet::StopSignals::requested()) {
            const auto start = Clock::now();
            reap(false);
            // The lookup adds an entry the first time a port is seen, and a port given twice
            // shares one watcher. A port that vanishes keeps its entry, but is not started again
            // until it is listed once more.
            for (const QString& port : ports())
                if (Watcher& watcher = m_watchers[port]; watcher.pid < 0 && Clock::now() >= watcher.restartAt)
                    startWatcher(port, watcher);
            if (m_request.all && !m_saidNone && m_watchers.empty()) {
                note(QStringLiteral("no serial device is present yet; waiting for one"));
                m_saidNone = true;
            }
            pauseUntil(start + std::chrono::seconds(1));
        }
        // All are signalled before any is waited for, so they wind down side by side. The test on
        // pid matters: kill with -1 would signal every process this user may signal.
        for (auto& [port, watcher] : m_watchers)
            if (watcher.pid > 0)
                ::kill(watcher.pid, SIGTERM);
        reap(true);
        note(QStringLiteral("stopped"));
        return kOk;
    }

  private:
    // The ports to serve now: those given, or every COMn that leads to a device present.
    QStringList ports() const
    {
        if (!m_request.all)
            return m_request.ports;
        // Read anew in each round, so a device plugged in later is found.
        const csp2::PortMap map = scanlet::portMap();
        QStringList present;
        for (int index = 0; index < csp2::kPortCount; ++index)
            if (const auto resolved = map.resolve(index); resolved && QFileInfo::exists(resolved->path))
                present << csp2::portName(index);
        return present;
    }

    void startWatcher(const QString& port, Watcher& watcher)
    {
        // The first word is also the path that posix_spawn runs, since it does not search PATH.
        std::vector<QByteArray> words{QFile::encodeName(QCoreApplication::applicationFilePath()), "--port",
                                      port.toLocal8Bit()};
        for (const QString& argument : m_request.arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        // These pointers lead into the byte arrays of words, which must stay unchanged until the
        // spawn returns.
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns the error number itself. On failure pid stays -1, so the port is
        // tried again once restartAt has passed.
        if (const int error = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
            note(QStringLiteral("cannot start the watcher of %1: %2; trying again in %3 s")
                     .arg(port, QString::fromLocal8Bit(std::strerror(error)))
                     .arg(kRestartPause.count()));
            watcher.restartAt = Clock::now() + kRestartPause;
            return;
        }
        watcher.pid = pid;
    }

    // Collects the watchers that ended; with all, waits until every one has.
    void reap(bool all)
    {
        for (auto& [port, watcher] : m_watchers) {
            if (watcher.pid <= 0)
                continue;
            int status = 0;
            // With WNOHANG, waitpid returns 0 for a child that still runs, which is then left
            // alone.
            if (::waitpid(watcher.pid, &status, all ? 0 : WNOHANG) != watcher.pid)
                continue;
            // Cleared because the system may give a collected pid to another process, which must
            // not be signalled later.
            watcher.pid = -1;
            if (all)
                continue;
            watcher.restartAt = Clock::now() + kRestartPause;
            note(QStringLiteral("the watcher of %1 ended (%2); starting it again in %3 s")
                     .arg(port, WIFEXITED(status) ? QStringLiteral("exit status %1").arg(WEXITSTATUS(status))
                                                  : QStringLiteral("signal %1").arg(WTERMSIG(status)))
                     .arg(kRestartPause.count()));
        }
    }

    // Held by reference, so the request must outlive the run, as it does in watchMany.
    const WatchManyRequest& m_request;
    std::map<QString, Watcher> m_watchers;
    bool m_saidNone = false;
};

} // namespace

int watchMany(const WatchManyRequest& request)
{
    return Supervisor(request).run();
}
