// All the scanner library's state: the port, the cached identity, the barcode memory and the
// last error. The C API runs on one process-wide instance, library(); tests construct their own.
#pragma once

#include "csp2/PortMap.h"
#include "csp2/Protocol.h"
#include "csp2/Records.h"
#include "csp2/Timeouts.h"
#include "csp2/WireProtocol.h"
#include "csp2/csp2.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace csp2
{

class SerialLink;

class Context
{
  public:
    explicit Context(Timeouts timeouts = {}, std::optional<PortMap> portMap = std::nullopt);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // One member per entry point, with the C API's arguments and results (csp2/csp2.h).
    int32_t openPort(int32_t portIndex);
    int32_t cts();
    int32_t upload();
    int32_t deviceId(char* buffer, int32_t max);
    int32_t protocol();
    int32_t systemStatus();
    int32_t softwareVersion(char* buffer, int32_t max);
    int32_t packet(char* buffer, int32_t index, int32_t max);
    int32_t timeStampText(const char* stamp, char* buffer, int32_t max);
    int32_t symbologyName(int32_t code, char* buffer, int32_t max);
    int32_t eraseMemory();
    int32_t readClock(unsigned char* timeBuffer);
    int32_t setClock(unsigned char* timeBuffer);
    int32_t finish();

    const std::string& lastErrorText() const { return m_error; }
    // The device that the last openPort looked up for its port (empty when none was found).
    const std::string& portPath() const { return m_portPath; }
    void setProgressHook(Csp2ProgressFn hook, void* context);
    // From the progress hook: the wait ends at once, the call failing with Csp2ErrCancelled.
    void cancelWait() { m_cancelled = true; }
    // While an upload's answer arrives: its complete barcode records so far; -1 otherwise.
    int32_t barcodesReceived() const;
    Timeouts& timeouts() { return m_timeouts; }
    // Takes effect at the next openPort.
    void setPortMap(PortMap portMap) { m_portMap = std::move(portMap); }
    // Lets the port go, for a host that shares it with other programs between its sessions.
    void closePort();
    const std::vector<Record>& records() const { return m_records; }

  private:
    int32_t fail(int32_t result, std::string reason);
    int32_t succeed(int32_t result);
    int32_t noIdentity(const char* what);
    int32_t needPort();
    int32_t wake();
    // One command and its whole answer; on success answer holds the frame, parsed its layout.
    int32_t exchange(wire::Command command, std::span<const uint8_t> params, std::vector<uint8_t>& answer,
                     ParsedFrame& parsed);
    int32_t readAnswer(wire::Command command, std::vector<uint8_t>& answer, ParsedFrame& parsed);
    // A command of the tool's: needs the port, wakes the scanner, then exchanges.
    int32_t awakeExchange(wire::Command command, std::span<const uint8_t> params, std::vector<uint8_t>& answer,
                          ParsedFrame& parsed);
    int32_t simpleCommand(wire::Command command, std::span<const uint8_t> params = {});
    // Tells the host how far the wait has come; false once the host cancelled it.
    bool reportProgress(std::size_t bytesReceived) const;
    int32_t copyText(std::string_view text, char* buffer, int32_t max, const char* what);
    std::string portLabel() const;

    Timeouts m_timeouts;
    PortMap m_portMap;
    std::unique_ptr<SerialLink> m_link;
    std::string m_portName;
    std::string m_portPath;
    std::optional<Identity> m_identity;
    std::vector<Record> m_records;
    std::string m_error;
    Csp2ProgressFn m_progress = nullptr;
    void* m_progressContext = nullptr;
    bool m_cancelled = false;
    const std::vector<uint8_t>* m_uploadAnswer = nullptr; // while an upload's answer arrives
};

// The context behind the C entry points (csp2/csp2.h). A host that links the library sets it up
// here before its first call: where COMn is looked up, and the time-outs.
Context& library();

} // namespace csp2
