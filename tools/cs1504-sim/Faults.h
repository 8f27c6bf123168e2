// Faults injected into answers, each at a chosen command and byte offset.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum class FaultKind { Crc, Truncate, Nak, Silence, Garbage, Slow, Scan };

struct Fault {
    FaultKind kind = FaultKind::Crc;
    std::optional<uint8_t> command;     // every answer to this command code...
    std::optional<uint64_t> ordinal;    // ...or only the n-th (from 1): of that code, or of all
    std::size_t offset = 0;             // truncate: bytes kept; garbage and slow: where
    std::chrono::milliseconds gap{400}; // slow: the pause before byte offset
};

// "KIND:WHEN[:OFFSET[:MS]]", WHEN a command name, a command name and "#N", "#N" or "any";
// nullopt and an error text when the text is not one.
std::optional<Fault> parseFault(const QString& text, QString& error);
QString faultSyntaxHelp();

// An answer as it goes on the wire.
struct Emission {
    std::vector<uint8_t> bytes;
    std::size_t gapAt = SIZE_MAX; // a pause before this byte
    std::chrono::milliseconds gap{0};
};

// Which command an answer is for: its code, its place among all commands and among those of
// its code (both from 1).
struct CommandCount {
    uint8_t code = 0;
    uint64_t ordinal = 0;
    uint64_t ordinalOfCode = 0;
};

// True when a NAK fault refuses this command: the scanner then leaves its state alone.
bool refusedByFault(const std::vector<Fault>& faults, const CommandCount& command);
// True when a barcode is scanned right after this command is carried out.
bool scanAfter(const std::vector<Fault>& faults, const CommandCount& command);

Emission applyFaults(const std::vector<Fault>& faults, const CommandCount& command, std::vector<uint8_t> answer);
