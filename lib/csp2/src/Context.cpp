/*
 * Turns scanner calls into exchanges over one serial link and keeps their results in memory: the
 * identity, the barcode records and the latest error text. A call that sends a command checks for
 * an open port, wakes the scanner, which refreshes the identity, then sends its command and reads
 * the answer. The getters for identity and barcodes answer from memory alone, so a wake-up or an
 * upload has to come before them. Records are replaced only after a whole upload has decoded, and
 * opening or closing a port leaves them in place.
 */
#include "csp2/Context.h"

#include "SerialLink.h"
#include "csp2/csp2.h"

#include <algorithm>
#include <cstring>

namespace csp2
{

using namespace wire;

namespace
{

// The serial link as the answer reader sees it, with the host's progress between bytes.
class LinkSource final : public ByteSource
{
  public:
    LinkSource(SerialLink& link, SerialLink::Idle idle) : m_link(link), m_idle(std::move(idle)) {}
    Wait read(std::vector<uint8_t>& into, std::size_t most, Time deadline) override
    {
        return m_link.read(into, QDeadlineTimer(deadline), m_idle, most);
    }
    Time now() const override { return std::chrono::steady_clock::now(); }
    std::string reason() const override { return m_link.reason(); }

  private:
    SerialLink& m_link;
    SerialLink::Idle m_idle;
};

} // namespace

// Without a port map from the host, the empty prefix and file name leave out the environment and
// map file steps, so only the serial devices present are mapped. m_link is built from m_timeouts,
// so m_timeouts must stay declared before it in the class: members are initialized in declaration
// order.
Context::Context(Timeouts timeouts, std::optional<PortMap> portMap)
    : m_timeouts(timeouts), m_portMap(portMap ? std::move(*portMap) : PortMap::system({}, {})),
      m_link(std::make_unique<SerialLink>(m_timeouts.progressInterval))
{
}

Context::~Context() = default;

int32_t Context::fail(int32_t result, std::string reason)
{
    m_error = std::move(reason);
    return result;
}

int32_t Context::noIdentity(const char* what)
{
    return fail(Csp2ErrNoData, std::string(what) + ": no exchange with the scanner has succeeded yet");
}

int32_t Context::succeed(int32_t result)
{
    m_error.clear();
    return result;
}

std::string Context::portLabel() const
{
    return m_portName + " (" + m_portPath + ")";
}

void Context::setProgressHook(Csp2ProgressFn hook, void* context)
{
    m_progress = hook;
    m_progressContext = context;
}

// Once m_cancelled is set, the hook is not called again and further reports return false, so a
// cancel holds through the remaining waits of the call until the next wake() clears it.
bool Context::reportProgress(std::size_t bytesReceived) const
{
    if (m_progress && !m_cancelled)
        m_progress(m_progressContext, static_cast<int32_t>(bytesReceived));
    return !m_cancelled;
}

// Counts afresh from the bytes received so far. The pointer is set only while an upload's own
// answer is read, so the wake-up before it still gives -1.
int32_t Context::barcodesReceived() const
{
    return m_uploadAnswer ? static_cast<int32_t>(uploadRecordsIn(*m_uploadAnswer)) : -1;
}

int32_t Context::needPort()
{
    if (!m_link->isOpen())
        return fail(Csp2ErrNoPortOpen, "no port is open; open one first");
    return Csp2Ok;
}

// A bad index is refused before anything is touched, so a port already open stays open. Past that
// check the old port is closed and the identity forgotten: a failed open leaves no port open, and
// the previous scanner's ID cannot be returned for the new one.
int32_t Context::openPort(int32_t portIndex)
{
    if (portIndex < 0 || portIndex >= kPortCount)
        return fail(Csp2ErrBadPortIndex,
                    "port index " + std::to_string(portIndex) + " is outside 0 (COM1) ... 15 (COM16)");
    m_link->close();
    m_identity.reset();
    m_portName = portName(portIndex).toStdString();
    m_portPath.clear();

    const auto resolved = m_portMap.resolve(portIndex);
    if (!resolved)
        return fail(
            Csp2ErrNoSuchDevice,
            "nothing is mapped to " + m_portName +
                ": no serial device is present for it (the system's console and a login's line are not counted); " +
                m_portMap.howToMap(portIndex).toStdString());
    if (!resolved->refused.isEmpty())
        return fail(Csp2ErrOpenFailed, "cannot look up " + m_portName + ": " + resolved->refused.toStdString());
    m_portPath = resolved->path.toStdString();
    if (const int32_t result = m_link->open(resolved->path); result != Csp2Ok)
        return fail(result, "cannot open " + m_portName + " (" + m_portPath + ", " + resolved->origin.toStdString() +
                                "): " + m_link->reason());
    return succeed(Csp2Ok);
}

void Context::closePort()
{
    m_link->close();
    m_identity.reset();
}

int32_t Context::cts()
{
    if (const int32_t result = needPort(); result != Csp2Ok)
        return result;
    const int32_t result = m_link->cts();
    if (result < 0)
        return fail(result, "CTS of " + portLabel() + ": " + m_link->reason());
    return succeed(result);
}

int32_t Context::readAnswer(Command command, std::vector<uint8_t>& answer, ParsedFrame& parsed)
{
    LinkSource line(*m_link, [this, &answer] { return reportProgress(answer.size()); });
    // The vector belongs to a caller further up, so the pointer is cleared as soon as the read
    // ends, before the vector goes away.
    m_uploadAnswer = command == Command::UploadBarcodes ? &answer : nullptr;
    const AnswerResult read = csp2::readAnswer(line, command, m_timeouts, answer, parsed,
                                               [this](std::size_t bytes) { return reportProgress(bytes); });
    m_uploadAnswer = nullptr;
    if (read.result == Csp2Ok)
        return Csp2Ok;
    return fail(read.result, read.result == Csp2ErrIo ? portLabel() + ": " + read.reason : read.reason);
}

int32_t Context::exchange(Command command, std::span<const uint8_t> params, std::vector<uint8_t>& answer,
                          ParsedFrame& parsed)
{
    // Bytes left over from an earlier exchange would be parsed as the start of this answer, so
    // they are dropped before the command is written.
    m_link->discardInput();
    if (m_link->write(buildCommand(command, params), m_timeouts.write) != Csp2Ok)
        return fail(Csp2ErrIo, portLabel() + ": " + m_link->reason());
    return readAnswer(command, answer, parsed);
}

// Sends Interrogate until an answer is acknowledged. Silence, a stall, a bad CRC, a malformed
// frame or a NAK is tried again; an I/O failure, a cancel or an acknowledged answer that does not
// decode ends it at once. With the defaults a silent scanner costs five first-byte waits of 1000
// ms, plus the drains between them. When the tries run out, the last attempt's failure is
// returned.
int32_t Context::wake()
{
    m_cancelled = false;
    std::vector<uint8_t> answer;
    ParsedFrame parsed;
    int32_t result = Csp2ErrNoAnswer;
    for (int attempt = 0; attempt < m_timeouts.wakeAttempts; ++attempt) {
        result = exchange(Command::Interrogate, {}, answer, parsed);
        if (result == Csp2Ok) {
            const auto identity =
                decodeInterrogate(std::span(answer).subspan(parsed.payloadOffset, parsed.payloadSize));
            if (!identity)
                return fail(Csp2ErrMalformed, "the scanner's wake-up answer is malformed");
            m_identity = identity;
            return Csp2Ok;
        }
        if (result == Csp2ErrIo || result == Csp2ErrCancelled)
            break;
        // A late answer to this attempt (or the rest of one to a program that gave up, killed
        // say) must not pass for the answer to the next: wait until the line falls quiet.
        if (attempt + 1 < m_timeouts.wakeAttempts)
            m_link->drain(m_timeouts.interByte, m_timeouts.firstByte, [this] { return reportProgress(0); });
    }
    if (result == Csp2ErrNoAnswer)
        return fail(result, "the scanner on " + portLabel() + " did not answer " +
                                std::to_string(m_timeouts.wakeAttempts) +
                                " wake-up calls; put it in its cradle and check the cable");
    return result;
}

int32_t Context::awakeExchange(Command command, std::span<const uint8_t> params, std::vector<uint8_t>& answer,
                               ParsedFrame& parsed)
{
    if (const int32_t result = needPort(); result != Csp2Ok)
        return result;
    if (const int32_t result = wake(); result != Csp2Ok)
        return result;
    return exchange(command, params, answer, parsed);
}

int32_t Context::simpleCommand(Command command, std::span<const uint8_t> params)
{
    std::vector<uint8_t> answer;
    ParsedFrame parsed;
    if (const int32_t result = awakeExchange(command, params, answer, parsed); result != Csp2Ok)
        return result;
    return succeed(Csp2Ok);
}

int32_t Context::upload()
{
    std::vector<uint8_t> answer;
    ParsedFrame parsed;
    if (const int32_t result = awakeExchange(Command::UploadBarcodes, {}, answer, parsed); result != Csp2Ok)
        return result;
    auto upload = decodeUpload(std::span(answer).subspan(parsed.payloadOffset, parsed.payloadSize));
    if (!upload)
        return fail(Csp2ErrMalformed, "the upload answer's records are malformed");
    // m_identity holds a value here, since awakeExchange succeeds only after wake() has stored
    // one. The upload carries no protocol or status byte, so those two stay as the wake-up gave
    // them.
    m_identity->deviceId = upload->deviceId;
    m_identity->softwareVersion = upload->softwareVersion;
    m_records = std::move(upload->records);
    return succeed(static_cast<int32_t>(m_records.size()));
}

int32_t Context::deviceId(char* buffer, int32_t max)
{
    if (!buffer || max < 0)
        return fail(Csp2ErrBadArgument, "device ID: no buffer, or a negative max");
    if (!m_identity)
        return noIdentity("device ID");
    if (static_cast<std::size_t>(max) < kDeviceIdSize)
        return fail(Csp2ErrTooLong,
                    "device ID: " + std::to_string(kDeviceIdSize) + " bytes do not fit in max " + std::to_string(max));
    std::memcpy(buffer, m_identity->deviceId.data(), kDeviceIdSize);
    return succeed(static_cast<int32_t>(kDeviceIdSize));
}

int32_t Context::protocol()
{
    if (!m_identity)
        return noIdentity("protocol");
    return succeed(m_identity->protocol);
}

int32_t Context::systemStatus()
{
    if (!m_identity)
        return noIdentity("system status");
    return succeed(m_identity->status);
}

// Writes at most max characters and then a NUL, so the buffer must hold max + 1 bytes. A text that
// does not fit is cut, not withheld: 19 characters with max 10 leave the first 10 and a NUL, and
// the result is Csp2ErrTooLong.
int32_t Context::copyText(std::string_view text, char* buffer, int32_t max, const char* what)
{
    if (!buffer || max < 0)
        return fail(Csp2ErrBadArgument, std::string(what) + ": no buffer, or a negative max");
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(max));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    if (n < text.size())
        return fail(Csp2ErrTooLong, std::string(what) + ": " + std::to_string(text.size()) +
                                        " characters do not fit in max " + std::to_string(max) + "; the text is cut");
    return succeed(static_cast<int32_t>(n));
}

int32_t Context::softwareVersion(char* buffer, int32_t max)
{
    if (!m_identity) {
        // Leaves an empty text for a host that reads the buffer anyway; noIdentity then replaces
        // the result and error text that copyText set.
        copyText({}, buffer, max, "software version");
        return noIdentity("software version");
    }
    const auto& raw = m_identity->softwareVersion;
    const auto end = std::find(raw.begin(), raw.end(), uint8_t{0});
    return copyText(
        std::string_view(reinterpret_cast<const char*>(raw.data()), static_cast<std::size_t>(end - raw.begin())),
        buffer, max, "software version");
}

int32_t Context::packet(char* buffer, int32_t index, int32_t max)
{
    if (!buffer || max < 0)
        return fail(Csp2ErrBadArgument, "barcode packet: no buffer, or a negative max");
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size())
        return fail(Csp2ErrNoSuchBarcode, "barcode packet: index " + std::to_string(index) + " is outside the " +
                                              std::to_string(m_records.size()) + " barcodes of the last upload");
    const Record& record = m_records[static_cast<std::size_t>(index)];
    // The size counts the LEN byte: 13 digits make 1 + 1 + 13 + 4 = 19 bytes, so max 19 takes the
    // record and max 18 copies nothing. No NUL is added.
    if (record.size() > static_cast<std::size_t>(max))
        return fail(Csp2ErrTooLong, "barcode packet " + std::to_string(index) + " is " + std::to_string(record.size()) +
                                        " bytes, more than max " + std::to_string(max));
    std::memcpy(buffer, record.data(), record.size());
    return succeed(static_cast<int32_t>(record.size()));
}

int32_t Context::timeStampText(const char* stamp, char* buffer, int32_t max)
{
    if (!stamp) {
        copyText({}, buffer, max, "time stamp");
        return fail(Csp2ErrBadArgument, "time stamp: no time-stamp bytes");
    }
    // No length comes with stamp, so it must point to at least 4 readable bytes. A valid stamp
    // needs max 19, one marked invalid 27.
    StampBytes bytes;
    std::memcpy(bytes.data(), stamp, bytes.size());
    return copyText(csp2::timeStampText(decodeTimeStamp(bytes)), buffer, max, "time stamp");
}

int32_t Context::symbologyName(int32_t code, char* buffer, int32_t max)
{
    return copyText(csp2::symbologyName(code), buffer, max, "symbology name");
}

int32_t Context::eraseMemory()
{
    return simpleCommand(Command::ClearBarcodes);
}

int32_t Context::readClock(unsigned char* timeBuffer)
{
    if (!timeBuffer)
        return fail(Csp2ErrBadArgument, "read clock: no time buffer");
    std::vector<uint8_t> answer;
    ParsedFrame parsed;
    if (const int32_t result = awakeExchange(Command::GetTime, {}, answer, parsed); result != Csp2Ok)
        return result;
    // Reached only after an acknowledged answer, so a failure leaves the caller's buffer as it
    // was. The copy relies on parseAnswer completing an acknowledged GetTime frame only with
    // kTimeSize payload bytes.
    std::memcpy(timeBuffer, answer.data() + parsed.payloadOffset, kTimeSize);
    return succeed(Csp2Ok);
}

// The values are checked before the port is used, so a refused clock does not even wake the
// scanner.
int32_t Context::setClock(unsigned char* timeBuffer)
{
    if (!timeBuffer)
        return fail(Csp2ErrBadArgument, "set clock: no time buffer");
    ClockBytes clock;
    std::memcpy(clock.data(), timeBuffer, clock.size());
    if (!validClock(clock))
        return fail(Csp2ErrBadArgument, "set clock: the values are out of range (seconds and minutes 0-59, hours 0-23, "
                                        "day 1-31, month 1-12, year 0-99)");
    return simpleCommand(Command::SetTime, clock);
}

// The link stays open and the identity and records stay in memory; closing is left to closePort()
// or the next openPort().
int32_t Context::finish()
{
    return simpleCommand(Command::PowerDown);
}

} // namespace csp2
