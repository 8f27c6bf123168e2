/*
 * Starts one program with posix_spawnp, its standard output and error joined in one pipe, and
 * copies what it prints to this process's standard error while waiting for its end. A single loop
 * in follow() does the reaping, the time limit, the stop signals and the reading, in waits of at
 * most 100 ms. A failure to start comes back as text too, in the same string that otherwise tells
 * how the run ended.
 */
#include "DockingHook.h"

#include "scanlet/StopSignals.h"

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// After SIGTERM, how long a program has to end before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(5);

// Inherited variables of these names are dropped first, so that the program does not get two
// values for one name, or an outer run's SCANLET_CSV when this docking has no file.
std::vector<QByteArray> environmentWith(const DockingFacts& facts)
{
    std::vector<QByteArray> entries;
    for (char** entry = environ; *entry; ++entry)
        if (!QByteArray(*entry).startsWith("SCANLET_DOWNLOAD_ID=") && !QByteArray(*entry).startsWith("SCANLET_ROWS_") &&
            !QByteArray(*entry).startsWith("SCANLET_DEVICE_ID=") && !QByteArray(*entry).startsWith("SCANLET_PORT=") &&
            !QByteArray(*entry).startsWith("SCANLET_STATUS=") && !QByteArray(*entry).startsWith("SCANLET_CSV="))
            entries.emplace_back(*entry);
    entries.push_back("SCANLET_DOWNLOAD_ID=" + facts.downloadId.toLocal8Bit());
    entries.push_back("SCANLET_ROWS_ADDED=" + QByteArray::number(facts.rowsAdded));
    entries.push_back("SCANLET_DEVICE_ID=" + facts.deviceId.toLocal8Bit());
    entries.push_back("SCANLET_PORT=" + facts.port.toLocal8Bit());
    entries.push_back("SCANLET_STATUS=" + QByteArray::number(facts.status));
    if (!facts.csvFile.isEmpty())
        entries.push_back("SCANLET_CSV=" + facts.csvFile.toLocal8Bit());
    return entries;
}

// The pointers lead into the byte arrays themselves, so words must outlive the result and stay
// unchanged until the spawn is done. posix_spawnp finds the end of both lists by the null.
std::vector<char*> pointersTo(std::vector<QByteArray>& words)
{
    std::vector<char*> pointers;
    for (QByteArray& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// One start of one program: the process id, the reaped flag and the byte counts are not reset, so
// run() is for a single call.
class Program
{
  public:
    Program(const QStringList& command, const DockingFacts& facts, std::chrono::seconds timeLimit)
        : m_name(command.value(0)), m_timeLimit(timeLimit)
    {
        for (const QString& word : command)
            m_words.push_back(word.toLocal8Bit());
        m_environment = environmentWith(facts);
    }

    QString run()
    {
        int output[2];
        // Close-on-exec keeps the pipe's own descriptors out of the program, which gets only the
        // copies that dup2 makes.
        if (::pipe2(output, O_CLOEXEC) != 0)
            return QStringLiteral("cannot run %1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        std::vector<char*> argv = pointersTo(m_words);
        std::vector<char*> envp = pointersTo(m_environment);
        const int error = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        // The write end is closed next, because read() reports the end of the output only when no
        // copy of that end is open, this process's included.
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        // posix_spawnp gives the error number as its result, so the message is made from that and
        // not from errno.
        if (error != 0) {
            ::close(output[0]);
            return QStringLiteral("cannot run %1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(error)));
        }
        const QString ended = follow(output[0]);
        ::close(output[0]);
        return ended;
    }

  private:
    // Passes the output on, up to the limit, until the program has ended and its output is closed
    // (or, when something it left behind holds that open, until the time limit).
    QString follow(int output)
    {
        const auto start = Clock::now();
        auto deadline = start + m_timeLimit;
        bool terminated = false;
        bool open = true;
        QString why;
        int status = 0;
        while (true) {
            // Once the program is reaped its process id may go to another process, so m_reaped
            // also bars any further waitpid or kill.
            if (!m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_reaped = true;
            const auto now = Clock::now();
            if (m_reaped && (!open || now >= deadline || scanlet::StopSignals::requested()))
                break;
            // With a limit of 60 s, SIGTERM goes out at 60 s and SIGKILL at 65 s. A stop request
            // brings the SIGTERM forward, and terminated keeps that same request from causing a
            // SIGKILL before the grace is over.
            if (!m_reaped && (now >= deadline || (scanlet::StopSignals::requested() && !terminated))) {
                if (!terminated) {
                    why = scanlet::StopSignals::requested()
                              ? QStringLiteral("ended as the watcher stopped")
                              : QStringLiteral("ended after the time limit of %1 s").arg(m_timeLimit.count());
                    ::kill(m_pid, SIGTERM);
                    terminated = true;
                    deadline = now + kTermGrace;
                } else {
                    ::kill(m_pid, SIGKILL);
                    deadline = now + kTermGrace;
                }
            }
            // The program's end does not wake poll, so the wait is 100 ms at most; a deadline
            // already past still gives 1. With -1 for the descriptor poll ignores the entry and
            // merely sleeps.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd fd{open ? output : -1, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::clamp<qint64>(left, 1, 100))) > 0 && open)
                open = pass(output);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        QString line = WIFEXITED(status)
                           ? QStringLiteral("%1 ended with exit status %2").arg(m_name).arg(WEXITSTATUS(status))
                           : QStringLiteral("%1 ended by signal %2").arg(m_name).arg(WTERMSIG(status));
        line += QStringLiteral(" after %1 s").arg(seconds, 0, 'f', 1);
        if (!why.isEmpty())
            line += QStringLiteral(" (%1)").arg(why);
        if (m_leftOut > 0)
            line += QStringLiteral("; %1 bytes of its output beyond the first %2 were left out")
                        .arg(m_leftOut)
                        .arg(kHookOutputLimit);
        return line;
    }

    // One read of the program's output; false once it is closed.
    bool pass(int output)
    {
        char buffer[16384];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        // Zero is the end of the output. An error ends the reading as well, unless a signal merely
        // interrupted it.
        if (got <= 0)
            return got < 0 && errno == EINTR;
        // Output beyond the limit is still read, or the program would block on a full pipe. With
        // 60000 bytes shown and 16384 just read, 5536 are printed and 10848 counted as left out.
        const qsizetype shown = std::min<qsizetype>(got, std::max<qsizetype>(0, kHookOutputLimit - m_shown));
        if (shown > 0) {
            std::fwrite(buffer, 1, static_cast<std::size_t>(shown), stderr);
            std::fflush(stderr);
        }
        m_shown += shown;
        m_leftOut += got - shown;
        return true;
    }

    QString m_name;
    std::chrono::seconds m_timeLimit;
    std::vector<QByteArray> m_words;
    std::vector<QByteArray> m_environment;
    pid_t m_pid = -1;
    bool m_reaped = false;
    qint64 m_shown = 0;
    qint64 m_leftOut = 0;
};

} // namespace

QString runAfterDocking(const QStringList& command, const DockingFacts& facts, std::chrono::seconds timeLimit)
{
    return Program(command, facts, timeLimit).run();
}
