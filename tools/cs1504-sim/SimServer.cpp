/*
 * Serves the pseudo-terminal from one thread, with waitUntil as the place where the loops wait.
 * serve collects bytes in m_rx through readInput; handleFrames cuts commands off its front and
 * passes them to answer, which updates and saves the state before send writes the paced reply. A
 * signal handler only writes to a pipe that waitUntil polls; m_stop then ends the loops in turn.
 * open must succeed before serve is called, as it makes the descriptors that are polled.
 */
#include "SimServer.h"

#include "Responder.h"
#include "csp2/Protocol.h"
#include "scanlet/Error.h"

#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

int g_signalPipe[2] = {-1, -1};

// Few calls are allowed inside a signal handler; write is one of them. If the pipe is full the
// byte is lost without harm, since the unread bytes already wake waitUntil.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void installSignals()
{
    if (::pipe(g_signalPipe) == 0) {
        ::fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// A partial command older than this is dropped, as a real scanner forgets a broken frame.
constexpr std::chrono::seconds kStaleInput{2};

} // namespace

SimServer::SimServer(ScannerState& state, ServeOptions options) : m_state(state), m_options(std::move(options)) {}

SimServer::~SimServer()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void SimServer::open()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        scanlet::fail(
            QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_devicePath = QString::fromLocal8Bit(::ptsname(m_master));
    // Holding the slave open keeps the line up between the host's sessions.
    m_slave = ::open(m_devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        scanlet::fail(
            QStringLiteral("cannot open %1: %2").arg(m_devicePath, QString::fromLocal8Bit(std::strerror(errno))));
    // Raw mode switches off echo and character translation. With echo on, the server would read
    // its own replies back as commands, and bytes that look like line ends or control characters
    // would not pass unchanged.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    installSignals();
    // On file before the path is printed, so a reader of the path finds the state too.
    saveState();
}

SimServer::Clock::duration SimServer::byteTime(std::size_t bytes) const
{
    if (!m_options.baud)
        return Clock::duration::zero();
    return csp2::wire::wireTime(bytes, *m_options.baud);
}

SimServer::Wake SimServer::waitUntil(std::optional<Clock::time_point> deadline, bool wantWritable)
{
    while (true) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                         {g_signalPipe[0], POLLIN, 0},
                         {m_master, short(POLLIN | (wantWritable ? POLLOUT : 0)), 0}};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline) {
            // Worked out again on each turn, so an interrupted call or text on stdin does not
            // lengthen the wait. A deadline already past becomes zero, and ppoll returns at once.
            const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
            timeoutPtr = &timeout;
        }
        const int ready = ::ppoll(fds, 3, timeoutPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wake::Stop;
        }
        if (fds[1].revents) {
            m_stop = true;
            return Wake::Stop;
        }
        if (fds[0].revents) {
            char scratch[256];
            const ssize_t n = ::read(STDIN_FILENO, scratch, sizeof scratch);
            // Text on stdin is thrown away; only end of input or a real read error stops the
            // server.
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                m_stop = true;
                return Wake::Stop;
            }
        }
        // Input is reported ahead of writable, so send notices a new command even while there is
        // room to write.
        if (fds[2].revents & POLLIN)
            return Wake::Input;
        if (fds[2].revents & POLLOUT)
            return Wake::Writable;
        if (ready == 0)
            return Wake::Timeout;
    }
}

bool SimServer::readInput()
{
    uint8_t buffer[4096];
    bool any = false;
    while (true) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Only bytes that land in an empty buffer start the clock; later pieces of the same
        // command keep its start time.
        if (m_rx.empty())
            m_rxStart = Clock::now();
        m_rx.insert(m_rx.end(), buffer, buffer + n);
        any = true;
    }
    return any;
}

void SimServer::saveState()
{
    if (m_options.stateFile.isEmpty())
        return;
    try {
        m_state.writeState(m_options.stateFile);
    } catch (const scanlet::Error& error) {
        std::fprintf(stderr, "cs1504-sim: cannot write the state file %s: %s\n", qPrintable(m_options.stateFile),
                     error.what());
    }
}

void SimServer::answer(std::span<const uint8_t> frame, bool wellFormed, Clock::time_point arrival)
{
    // Braces evaluate left to right and both counters are raised before they are read, so the
    // first command of a kind is number 1.
    const CommandCount command{frame[0], ++m_state.counters.commands, ++m_commandsOfCode[frame[0]]};
    std::vector<uint8_t> reply;
    if (wellFormed && !refusedByFault(m_options.faults, command)) {
        reply = respond(m_state, frame);
    } else {
        ++m_state.counters.naks;
        reply = nakFrame();
    }
    // Added after the reply is built, so an upload does not contain it and a clear command does
    // not erase it. With three barcodes held, the new data is SCANNED-4.
    if (scanAfter(m_options.faults, command))
        m_state.scan({4, m_state.clock(), "SCANNED-" + std::to_string(m_state.barcodes().size() + 1)});
    Emission emission = applyFaults(m_options.faults, command, std::move(reply));
    // Counted ahead of sending, because the state is saved first; a reply cut short in send still
    // counts in full.
    m_state.counters.bytesSent += emission.bytes.size();
    // Before the answer goes out, so the host never sees an answer before its effect is on file.
    saveState();
    while (Clock::now() < arrival && !m_stop) {
        if (waitUntil(arrival, false) == Wake::Input)
            break;
    }
    send(emission);
}

void SimServer::handleFrames()
{
    while (!m_rx.empty() && !m_stop) {
        const csp2::ParsedFrame parsed = csp2::parseCommand(m_rx);
        if (parsed.status == csp2::ParseStatus::NeedMore)
            return;
        // The command has arrived once its last byte would have crossed the line.
        const std::size_t length = parsed.complete() ? parsed.needed : m_rx.size();
        const Clock::time_point arrival = m_rxStart + byteTime(length);
        std::vector<uint8_t> frame(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(length));
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(length));
        // Bytes left over are timed as if they followed on the same line: two 10-byte commands
        // read together at 9600 baud, 11 bits a byte, arrive after about 11.5 and 22.9 ms.
        m_rxStart = arrival;
        // Out of its cradle the scanner hears nothing.
        if (!m_options.cradleFile.isEmpty() && !QFileInfo::exists(m_options.cradleFile))
            continue;
        m_state.counters.bytesReceived += length;
        answer(frame, parsed.complete(), arrival);
    }
}

void SimServer::send(const Emission& emission)
{
    const auto& bytes = emission.bytes;
    const Clock::time_point start = Clock::now();
    auto due = [&](std::size_t i) {
        // Byte 0 is due at once and byte i after i byte times; the gap delays byte gapAt and those
        // after it. With gapAt 3 and a gap of 500 ms, bytes 0 to 2 keep the pace and the rest come
        // 500 ms later.
        return start + byteTime(i) + (i >= emission.gapAt ? Clock::duration(emission.gap) : Clock::duration::zero());
    };
    std::size_t sent = 0;
    while (sent < bytes.size() && !m_stop) {
        const Clock::time_point now = Clock::now();
        if (due(sent) > now) {
            // A new command means the host gave up on this answer.
            if (waitUntil(due(sent), false) == Wake::Input)
                return;
            continue;
        }
        std::size_t end = sent + 1;
        // Sends together the bytes whose time has passed, so a late wake-up is caught up; without
        // pacing that is everything up to a gap.
        while (end < bytes.size() && due(end) <= now)
            ++end;
        const ssize_t n = ::write(m_master, bytes.data() + sent, end - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The terminal's buffer is full, so this waits without a deadline for the host to
            // read. A new command is left unread here, and serve's next wait reports it again.
            if (waitUntil(std::nullopt, true) == Wake::Input)
                return;
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

int SimServer::serve()
{
    while (!m_stop) {
        std::optional<Clock::time_point> deadline;
        // Counted from the first byte held, so further bytes of an unfinished command do not
        // extend it.
        if (!m_rx.empty())
            deadline = m_rxStart + kStaleInput;
        const Wake wake = waitUntil(deadline, false);
        if (wake == Wake::Stop)
            break;
        if (wake == Wake::Timeout && !m_rx.empty() && Clock::now() >= m_rxStart + kStaleInput)
            m_rx.clear();
        if (readInput())
            handleFrames();
    }
    return EXIT_SUCCESS;
}
