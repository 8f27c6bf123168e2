// Faults injected into answers, each at a chosen command and byte offset.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum class FaultKind { Crc, Truncate, Nak, Silence, Garbage, Slow };

struct Fault {
    FaultKind kind = FaultKind::Crc;
    std::optional<uint8_t> command;     // every answer to this command code...
    std::optional<uint64_t> ordinal;    // ...or only the answer to the n-th command (from 1)
    std::size_t offset = 0;             // truncate: bytes kept; garbage and slow: where
    std::chrono::milliseconds gap{400}; // slow: the pause before byte offset
};

// "KIND:WHEN[:OFFSET[:MS]]", WHEN a command name, "#N" or "any"; nullopt and an error text
// when the text is not one.
std::optional<Fault> parseFault(const QString& text, QString& error);
QString faultSyntaxHelp();

// An answer as it goes on the wire.
struct Emission {
    std::vector<uint8_t> bytes;
    std::size_t gapAt = SIZE_MAX; // a pause before this byte
    std::chrono::milliseconds gap{0};
};

// True when a NAK fault refuses this command: the scanner then leaves its state alone.
bool refusedByFault(const std::vector<Fault>& faults, uint64_t commandOrdinal, uint8_t commandCode);

Emission applyFaults(const std::vector<Fault>& faults, uint64_t commandOrdinal, uint8_t commandCode,
                     std::vector<uint8_t> answer);
