#include "SerialLink.h"

#include "csp2/PortLock.h"
#include "csp2/WireProtocol.h"
#include "csp2/csp2.h"

#include <QFileInfo>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace csp2
{

SerialLink::SerialLink(std::chrono::milliseconds idleSlice) : m_idleSlice(idleSlice) {}

SerialLink::~SerialLink()
{
    close();
}

namespace
{

// Who holds the device's lock file, in words.
std::string lockHolder(const QString& device)
{
    const auto lock = portLock(QStringLiteral("/"), device);
    if (!lock)
        return "no program holds its lock file, so it is one that takes none (ModemManager, brltty), or one that "
               "was killed while a third keeps the device open";
    const std::string where = lock->file.toStdString();
    if (lock->running)
        return "process " + std::to_string(lock->pid) + " (" + lock->program.toStdString() +
               ") holds it; its lock is " + where;
    return "its lock file " + where + " was left by process " + std::to_string(lock->pid) +
           ", which no longer runs, and cannot be removed by this user: remove it (sudo rm " + where + ")";
}

} // namespace

int32_t SerialLink::open(const QString& path)
{
    close();
    const QByteArray native = path.toLocal8Bit();
    if (!QFileInfo::exists(path)) {
        m_reason = "the device " + native.toStdString() + " does not exist (unplugged, or a wrong name)";
        return Csp2ErrNoSuchDevice;
    }
    // Every name of a device (a by-id link, the node itself) takes the same lock file, so two
    // programs that reach it by different names still keep each other out.
    const QString device = QFileInfo(path).canonicalFilePath();
    m_path = device.toLocal8Bit().toStdString();

    m_port.setPortName(device);
    m_port.setBaudRate(wire::kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::OddParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        const std::string qtText = m_port.errorString().toStdString();
        m_port.clearError();
        if (error == QSerialPort::DeviceNotFoundError) {
            m_reason = "the device " + native.toStdString() + " was not found";
            return Csp2ErrNoSuchDevice;
        }
        if (error == QSerialPort::PermissionError) {
            if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
                m_reason = "permission denied on " + native.toStdString() +
                           "; add your user to the dialout group (sudo adduser $USER dialout) and log in again";
                return Csp2ErrPermission;
            }
            m_reason = native.toStdString() + " is busy: another program holds it (" + qtText + "); " +
                       lockHolder(device) +
                       ". Close that program, or stop ModemManager or brltty if they grabbed the adapter";
            return Csp2ErrDeviceBusy;
        }
        if (!openFromOtherSettings()) {
            m_reason = "cannot open " + native.toStdString() + ": " + qtText;
            return Csp2ErrOpenFailed;
        }
    }
    // A pseudo-terminal has no modem lines; that is no reason to refuse it.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_reason.clear();
    return Csp2Ok;
}

// A program killed while it held the port never put the line back, so the line still has the
// settings asked for. A device that cannot take all of them (a pseudo-terminal has no parity)
// then takes none of them, which the C library reports as EINVAL. Opening with two stop bits,
// then setting one, makes each step a change that the device carries out.
bool SerialLink::openFromOtherSettings()
{
    m_port.setStopBits(QSerialPort::TwoStop);
    // The second change needs the open port. If it is refused, the attempt counts as failed and
    // the next lines close the port again.
    const bool opened = m_port.open(QIODevice::ReadWrite) && m_port.setStopBits(QSerialPort::OneStop);
    if (!opened && m_port.isOpen())
        m_port.close();
    // After a failure the port object would still remember two stop bits and use them at its next
    // opening.
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.clearError();
    return opened;
}

void SerialLink::close()
{
    // Closing a port that is not open does nothing, so open and the destructor need not check
    // first.
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

int32_t SerialLink::cts()
{
    m_port.clearError();
    const QSerialPort::PinoutSignals lines = m_port.pinoutSignals();
    if (m_port.error() != QSerialPort::NoError) {
        if (const std::string why = gone(); !why.empty()) {
            m_reason = why;
            m_port.clearError();
            return Csp2ErrIo;
        }
        m_reason = "the device cannot report its modem lines (" + m_port.errorString().toStdString() +
                   "); a pseudo-terminal never can";
        m_port.clearError();
        return Csp2ErrNoModemLines;
    }
    return lines.testFlag(QSerialPort::ClearToSendSignal) ? 1 : 0;
}

void SerialLink::discardInput()
{
    m_port.clear(QSerialPort::Input);
    // clear() empties the driver's side as well; this takes whatever Qt still holds in its own
    // buffer.
    m_port.readAll();
    m_port.clearError();
}

void SerialLink::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit, const Idle& idle)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<uint8_t> scratch;
    while (std::chrono::steady_clock::now() < end) {
        scratch.clear();
        // Each round waits for the quiet time but not beyond the limit: with 50 ms quiet and a
        // limit of 300, a round that starts at 280 ends at 300. Silence or a failure ends the
        // loop; a device that keeps sending is left when the limit is reached.
        if (read(scratch, QDeadlineTimer(std::min(std::chrono::steady_clock::now() + quiet, end)), idle) != Wait::Data)
            break;
    }
    discardInput();
}

int32_t SerialLink::write(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout)
{
    // One deadline for the whole write, so several partial writes share the timeout instead of
    // each getting a new one.
    const QDeadlineTimer deadline(timeout);
    if (m_port.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        failed("writing to the port failed");
        return Csp2ErrIo;
    }
    // write() only fills Qt's buffer; this loop waits until that has been handed to the system.
    // Csp2Ok does not mean that the device has understood anything.
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            failed("writing to the port did not finish");
            return Csp2ErrIo;
        }
    }
    return Csp2Ok;
}

SerialLink::Wait SerialLink::read(std::vector<uint8_t>& into, QDeadlineTimer deadline, const Idle& idle,
                                  std::size_t most)
{
    while (true) {
        if (m_port.bytesAvailable() == 0) {
            m_port.clearError();
            qint64 wait = std::max<qint64>(0, deadline.remainingTime());
            if (idle)
                wait = std::min<qint64>(wait, m_idleSlice.count());
            if (!m_port.waitForReadyRead(static_cast<int>(wait))) {
                const auto error = m_port.error();
                if (error != QSerialPort::TimeoutError && error != QSerialPort::NoError)
                    return failed("reading the port failed");
                m_port.clearError();
                // A device that went away has nothing more to say: no need to wait it out.
                if (!gone().empty())
                    return failed("reading the port failed");
                if (deadline.hasExpired())
                    return Wait::TimedOut;
                if (idle && !idle())
                    return Wait::Cancelled;
                continue;
            }
        }
        const QByteArray bytes = m_port.read(static_cast<qint64>(std::min<std::size_t>(most, 1 << 20)));
        if (!bytes.isEmpty()) {
            into.insert(into.end(), bytes.begin(), bytes.end());
            return Wait::Data;
        }
        if (deadline.hasExpired())
            return Wait::TimedOut;
    }
}

// The C library's words for a vanished device mislead: a hung-up line reads as the end of its
// data, which leaves an old error number behind ("Inappropriate ioctl for device").
std::string SerialLink::gone() const
{
    if (!m_port.isOpen())
        return {};
    if (!QFileInfo::exists(QString::fromStdString(m_path)))
        return "the device " + m_path + " disappeared (unplugged, or its adapter was reset)";
    pollfd line{static_cast<int>(m_port.handle()), POLLIN, 0};
    if (::poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return "the device " + m_path + " hung up (unplugged, or its other end closed)";
    return {};
}

SerialLink::Wait SerialLink::failed(const char* what)
{
    if (const std::string why = gone(); !why.empty())
        m_reason = std::string(what) + ": " + why;
    else
        m_reason = std::string(what) + " (" + m_port.errorString().toStdString() + "); the device may be gone";
    m_port.clearError();
    return Wait::Failed;
}

} // namespace csp2
