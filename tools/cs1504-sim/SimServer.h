// The pseudo-terminal and the serving loop: receives command frames, answers them with the
// pacing of the configured line, and stops when stdin closes or a terminating signal arrives.
#pragma once

#include "Faults.h"
#include "ScannerState.h"

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <vector>

struct ServeOptions {
    std::optional<int> baud = 9600; // nullopt: no pacing
    std::vector<Fault> faults;
    QString stateFile;
    QString cradleFile; // when set, the scanner answers only while this file exists
};

class SimServer
{
  public:
    SimServer(ScannerState& state, ServeOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Opens the pseudo-terminal; throws scanlet::Error saying why it cannot.
    void open();
    QString devicePath() const { return m_devicePath; }
    // Returns the process exit status.
    int serve();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Wake { Timeout, Input, Writable, Stop };

    Wake waitUntil(std::optional<Clock::time_point> deadline, bool wantWritable);
    bool readInput();
    void handleFrames();
    void answer(std::span<const uint8_t> frame, bool wellFormed, Clock::time_point arrival);
    void send(const Emission& emission);
    void saveState();
    Clock::duration byteTime(std::size_t bytes) const;

    ScannerState& m_state;
    ServeOptions m_options;
    int m_master = -1;
    int m_slave = -1;
    QString m_devicePath;
    bool m_stop = false;
    std::vector<uint8_t> m_rx;
    std::map<uint8_t, uint64_t> m_commandsOfCode;
    Clock::time_point m_rxStart;
};
