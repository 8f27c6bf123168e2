// The CS1504 framing as pure functions over bytes: CRC, frame building, and parsers that tell
// from the bytes received so far whether a frame needs more, is complete or is malformed.
#pragma once

#include "csp2/WireProtocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace csp2
{

uint16_t crc16(std::span<const uint8_t> bytes);

// HEAD STX BODY... 0x00 CRC_HI CRC_LO; HEAD is a command code or an answer status.
std::vector<uint8_t> buildFrame(uint8_t head, std::span<const uint8_t> body = {});
std::vector<uint8_t> buildCommand(wire::Command command, std::span<const uint8_t> params = {});

enum class ParseStatus { NeedMore, Complete, Malformed };

enum class ParseFault {
    None,
    BadStatus, // first byte neither ACK nor NAK
    BadStx,
    BadRecord,     // a record too short to hold a symbology and a time stamp
    BadTerminator, // the byte after the payload is not 0x00
    CrcMismatch,
    TooLarge, // longer than kMaxAnswerSize
};

struct ParsedFrame {
    ParseStatus status = ParseStatus::NeedMore;
    ParseFault fault = ParseFault::None;
    // NeedMore: the total size the bytes must reach before parsing can learn anything new.
    // Complete: the frame's length (bytes after it are not part of it).
    std::size_t needed = 0;
    uint8_t head = 0; // the status (answers) or command code (commands)
    std::size_t payloadOffset = 2;
    std::size_t payloadSize = 0;

    bool complete() const { return status == ParseStatus::Complete; }
    bool acknowledged() const { return complete() && head == wire::kAck; }
};

// An answer to the given command. A NAK frame is complete with an empty payload.
ParsedFrame parseAnswer(std::span<const uint8_t> bytes, wire::Command command);

// The complete barcode records among the first bytes of an upload answer.
std::size_t uploadRecordsIn(std::span<const uint8_t> bytes);

// A host command, as the scanner sees it. Unknown codes are taken to carry no parameters.
ParsedFrame parseCommand(std::span<const uint8_t> bytes);

// The parameter size a command carries.
std::size_t commandParamsSize(uint8_t code);

} // namespace csp2
