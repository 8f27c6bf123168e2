// The serial device under the protocol: 9600 8O1 with DTR and RTS up, reads bounded by deadlines.
#pragma once

#include "AnswerReader.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace csp2
{

class SerialLink
{
  public:
    // idleSlice: how long a read waits at most before it calls its idle function.
    explicit SerialLink(std::chrono::milliseconds idleSlice);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Each returns Csp2Ok or a negative Csp2Result, with reason() saying why.
    int32_t open(const QString& path);
    void close();
    bool isOpen() const;
    // > 0 CTS set, 0 clear, < 0 the device cannot say.
    int32_t cts();
    void discardInput();
    int32_t write(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);

    using Wait = ByteSource::Wait;
    // Returns false when the wait is to end at once.
    using Idle = std::function<bool()>;
    // Discards what arrives (calling idle as read does) until nothing has for quiet, or at the latest until limit is
    // over, or idle ends it.
    void drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit, const Idle& idle);
    // Appends what arrives before the deadline, at most `most` bytes (at least one when Data),
    // calling idle (if any) after each idle slice that brings nothing; Cancelled once idle says so.
    Wait read(std::vector<uint8_t>& into, QDeadlineTimer deadline, const Idle& idle = {},
              std::size_t most = std::size_t(-1));

    const std::string& reason() const { return m_reason; }

  private:
    Wait failed(const char* what);
    // "the device ... disappeared" or "... hung up" when that is why the port fails, else empty.
    std::string gone() const;
    bool openFromOtherSettings();

    std::chrono::milliseconds m_idleSlice;
    QSerialPort m_port;
    std::string m_path; // the device opened
    std::string m_reason;
};

} // namespace csp2
