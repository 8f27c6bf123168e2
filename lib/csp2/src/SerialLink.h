// The serial device under the protocol: 9600 8O1 with DTR and RTS up, reads bounded by deadlines.
#pragma once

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

    enum class Wait { Data, TimedOut, Failed };
    using Idle = std::function<void()>;
    // Discards what arrives (calling idle as read does) until nothing has for quiet, or at the latest until limit is
    // over.
    void drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit, const Idle& idle);
    // Appends whatever arrives before the deadline (at least one byte when Data), calling idle
    // (if any) after each idle slice that brings nothing.
    Wait read(std::vector<uint8_t>& into, QDeadlineTimer deadline, const Idle& idle = {});

    const std::string& reason() const { return m_reason; }

  private:
    Wait failed(const char* what);
    bool openFromOtherSettings();

    std::chrono::milliseconds m_idleSlice;
    QSerialPort m_port;
    std::string m_reason;
};

} // namespace csp2
