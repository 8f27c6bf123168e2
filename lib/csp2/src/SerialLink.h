// The serial device under the protocol: 9600 8O1 with DTR and RTS up, reads bounded by deadlines.
#pragma once

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace csp2
{

class SerialLink
{
  public:
    SerialLink();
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
    // Discards what arrives until nothing has for quiet, or at the latest until limit is over.
    void drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
    int32_t write(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);

    enum class Wait { Data, TimedOut, Failed };
    // Appends whatever arrives before the deadline (at least one byte when Data).
    Wait read(std::vector<uint8_t>& into, QDeadlineTimer deadline);

    const std::string& reason() const { return m_reason; }

  private:
    Wait failed(const char* what);
    bool openFromOtherSettings();

    QSerialPort m_port;
    std::string m_reason;
};

} // namespace csp2
