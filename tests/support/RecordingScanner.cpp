/*
 * Puts a scripted scanner library behind plain C functions. A host asks address() for an ordinal
 * and gets a function that finds the one live RecordingScanner through g_current; most calls then
 * reach answer(), directly or by way of writeBytes() and writeText(), to be recorded and given a
 * result. The hook, cancel, error-text and barcode-count calls use the scanner's fields directly
 * and leave no record. The scanner must exist before an address is asked for and outlive the last
 * call.
 */
#include "RecordingScanner.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{

RecordingScanner* g_current = nullptr;

RecordingScanner& current()
{
    if (!g_current)
        throw std::logic_error("a scanner library call reached no RecordingScanner");
    return *g_current;
}

int32_t number(csp2::Ordinal ordinal)
{
    return static_cast<int32_t>(ordinal);
}

int32_t plain(csp2::Ordinal ordinal)
{
    return current().answer({number(ordinal), {}, {}}, 0);
}

std::string hexText(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

extern "C" {
int32_t recEraseMemory()
{
    return plain(csp2::Ordinal::EraseMemory);
}
int32_t recCts()
{
    return plain(csp2::Ordinal::Cts);
}
int32_t recSymbologyName(int32_t code, char* buffer, int32_t max)
{
    RecordingScanner& s = current();
    const std::string name = s.symbologyName ? s.symbologyName(code) : "Symbology " + std::to_string(code);
    return s.writeText({number(csp2::Ordinal::SymbologyName), {code, max}, {}}, name, buffer, max);
}
int32_t recDeviceId(char* buffer, int32_t max)
{
    RecordingScanner& s = current();
    return s.writeBytes({number(csp2::Ordinal::DeviceId), {max}, {}}, s.deviceId, buffer, max);
}
int32_t recPacket(char* buffer, int32_t index, int32_t max)
{
    RecordingScanner& s = current();
    // An index outside packets, negative ones included, yields an empty packet: nothing is copied
    // and the result is 0 unless scripted. The call is recorded all the same.
    static const std::vector<unsigned char> none;
    const auto& bytes = index >= 0 && static_cast<std::size_t>(index) < s.packets.size()
                            ? s.packets[static_cast<std::size_t>(index)]
                            : none;
    return s.writeBytes({number(csp2::Ordinal::Packet), {index, max}, {}}, bytes, buffer, max);
}
int32_t recProtocol()
{
    return plain(csp2::Ordinal::Protocol);
}
int32_t recSoftwareVersion(char* buffer, int32_t max)
{
    RecordingScanner& s = current();
    return s.writeBytes({number(csp2::Ordinal::SoftwareVersion), {max}, {}}, s.softwareVersion, buffer, max);
}
int32_t recSystemStatus()
{
    return plain(csp2::Ordinal::SystemStatus);
}
int32_t recReadClock(unsigned char* timeBuffer)
{
    RecordingScanner& s = current();
    // Answered before the copy, so onCall can still change clock or fillClock for this very read.
    // The copy does not depend on the result, so a scripted error code comes with a filled buffer.
    const int32_t result = s.answer({number(csp2::Ordinal::ReadClock), {}, {}}, 0);
    if (s.fillClock)
        std::copy(s.clock.begin(), s.clock.end(), timeBuffer);
    return result;
}
int32_t recOpenPort(int32_t portIndex)
{
    return current().answer({number(csp2::Ordinal::OpenPort), {portIndex}, {}}, 0);
}
int32_t recFinish()
{
    return plain(csp2::Ordinal::Finish);
}
int32_t recUpload()
{
    return plain(csp2::Ordinal::Upload);
}
int32_t recSetClock(unsigned char* timeBuffer)
{
    RecordingScanner& s = current();
    // The six bytes are recorded and onCall runs while clock still holds the old time; if onCall
    // throws, the old time stays. A scripted result does not prevent the store below.
    const int32_t result = s.answer({number(csp2::Ordinal::SetClock), {}, {timeBuffer, timeBuffer + 6}}, 0);
    s.clock = {timeBuffer[0], timeBuffer[1], timeBuffer[2], timeBuffer[3], timeBuffer[4], timeBuffer[5]};
    return result;
}
int32_t recTimeStampText(const char* stamp, char* buffer, int32_t max)
{
    RecordingScanner& s = current();
    const auto* bytes = reinterpret_cast<const unsigned char*>(stamp);
    // Four stamp bytes are read, whatever their values: 1, 2, 3, 10 give "stamp 0102030A" by
    // default.
    const std::string text = s.timeStampText ? s.timeStampText(bytes) : "stamp " + hexText(bytes, 4);
    return s.writeText({number(csp2::Ordinal::TimeStampText), {max}, {bytes, bytes + 4}}, text, buffer, max);
}

const char* recLastErrorText()
{
    // The pointer is good only until lastError changes or the scanner is destroyed.
    return current().lastError.c_str();
}
int32_t recSetProgressHook(Csp2ProgressFn hook, void* context)
{
    current().setProgressHook(hook, context);
    return 0;
}
int32_t recCancelWait()
{
    current().cancelled = true;
    return 0;
}
int32_t recBarcodesReceived()
{
    return current().barcodesReceived;
}
}

// Designated initializers must follow the order in which csp2::EntryPoints declares its members,
// or this does not compile.
constexpr csp2::EntryPoints recordingEntryPoints{
    .eraseMemory = &recEraseMemory,
    .cts = &recCts,
    .symbologyName = &recSymbologyName,
    .deviceId = &recDeviceId,
    .packet = &recPacket,
    .protocol = &recProtocol,
    .softwareVersion = &recSoftwareVersion,
    .systemStatus = &recSystemStatus,
    .readClock = &recReadClock,
    .openPort = &recOpenPort,
    .finish = &recFinish,
    .upload = &recUpload,
    .setClock = &recSetClock,
    .timeStampText = &recTimeStampText,
    .lastErrorText = &recLastErrorText,
    .setProgressHook = &recSetProgressHook,
    .cancelWait = &recCancelWait,
    .barcodesReceived = &recBarcodesReceived,
};

bool isOptional(int32_t ordinal)
{
    // Stays false for an ordinal without a binding row, so address() passes such an ordinal on to
    // addressOf().
    bool optional = false;
    csp2::forEachBinding(recordingEntryPoints, [&](const auto& row, const auto&) {
        if (static_cast<int32_t>(row.ordinal) == ordinal)
            optional = !row.required;
    });
    return optional;
}

void* address(int32_t ordinal)
{
    // Checked at each request, so a test must clear optionalEntryPoints before the host resolves
    // its functions.
    if (!current().optionalEntryPoints && isOptional(ordinal))
        return nullptr;
    return csp2::addressOf(recordingEntryPoints, ordinal);
}

} // namespace

RecordingScanner::RecordingScanner()
{
    // Throwing here leaves the first scanner registered, because no destructor runs for an object
    // whose constructor threw.
    if (g_current)
        throw std::logic_error("only one RecordingScanner may exist at a time");
    g_current = this;
}

RecordingScanner::~RecordingScanner()
{
    g_current = nullptr;
}

ScannerLibrary::ProcAddress RecordingScanner::resolver() const
{
    return &address;
}

int32_t RecordingScanner::answer(const ScannerCall& call, int32_t fallback)
{
    // Recorded before onCall runs, so a call that onCall aborts by throwing still appears in
    // calls.
    calls.push_back(call);
    if (onCall)
        onCall(call);
    // Looked up after onCall, which may therefore script the result of the call it is watching.
    // Queued results are used up first: with 5 queued and 1 set, three calls return 5, 1, 1.
    auto queued = m_queued.find(call.ordinal);
    if (queued != m_queued.end() && !queued->second.empty()) {
        const int32_t result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    auto set = m_results.find(call.ordinal);
    return set != m_results.end() ? set->second : fallback;
}

int32_t RecordingScanner::writeBytes(ScannerCall call, const std::vector<unsigned char>& bytes, char* buffer,
                                     int32_t max)
{
    // A negative max is raised to 0 first; converted directly to an unsigned size it would become
    // huge and lift the limit.
    const auto count = std::min(bytes.size(), static_cast<std::size_t>(std::max(max, 0)));
    std::copy_n(bytes.begin(), count, buffer);
    // The buffer is already filled when onCall runs. Eight bytes with a max of 5 copy five and
    // return 5; a scripted result replaces only the returned number, not what was copied.
    return answer(call, static_cast<int32_t>(count));
}

int32_t RecordingScanner::writeText(ScannerCall call, const std::string& text, char* buffer, int32_t max)
{
    // The terminator comes on top of max: "stamp" with a max of 3 leaves "sta" and a zero at
    // buffer[3], so the buffer needs max + 1 bytes.
    if (writeTexts && max >= 0) {
        const auto count = std::min(text.size(), static_cast<std::size_t>(max));
        std::copy_n(text.begin(), count, buffer);
        buffer[count] = '\0';
    }
    return answer(call, writeTexts ? 0 : -1);
}

void RecordingScanner::setProgressHook(Csp2ProgressFn hook, void* context)
{
    m_progress = hook;
    m_progressContext = context;
}

void RecordingScanner::reportProgress(int32_t bytesReceived) const
{
    if (m_progress)
        m_progress(m_progressContext, bytesReceived);
}

std::vector<int32_t> RecordingScanner::ordinals() const
{
    std::vector<int32_t> result;
    for (const ScannerCall& call : calls)
        result.push_back(call.ordinal);
    return result;
}

std::vector<ScannerCall> RecordingScanner::callsOf(int32_t ordinal) const
{
    std::vector<ScannerCall> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                 [ordinal](const ScannerCall& c) { return c.ordinal == ordinal; });
    return result;
}

std::vector<unsigned char> RecordingScanner::packet(unsigned char symbology, const std::string& data,
                                                    std::array<unsigned char, 4> stamp)
{
    // The length byte counts what follows it, not itself: data "123" makes 9 bytes, the first of
    // them 8. One byte can express this for up to 250 data bytes, as 1 + 250 + 4 is 255.
    std::vector<unsigned char> bytes(2 + data.size() + stamp.size());
    bytes[0] = static_cast<unsigned char>(1 + data.size() + stamp.size());
    bytes[1] = symbology;
    std::memcpy(bytes.data() + 2, data.data(), data.size());
    std::memcpy(bytes.data() + 2 + data.size(), stamp.data(), stamp.size());
    return bytes;
}
