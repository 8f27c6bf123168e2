/*
 * Builds and checks the frames exchanged with the scanner: a head byte, STX, the payload, a
 * terminator and a CRC sent high byte first. The parsers keep no state. They look at all bytes
 * received so far and answer that the frame is complete, malformed, or needs more, so a caller
 * appends to its buffer and parses again from the start. Answers and commands differ in how the
 * payload's length is found; finish() then does the closing checks for both.
 */
#include "csp2/Protocol.h"

namespace csp2
{

using namespace wire;

uint16_t crc16(std::span<const uint8_t> bytes)
{
    // The low bit leaves first and the polynomial is applied after the shift, so kCrcPolynomial
    // has to be in bit-reversed form.
    uint16_t crc = kCrcInitial;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ kCrcPolynomial) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> buildFrame(uint8_t head, std::span<const uint8_t> body)
{
    std::vector<uint8_t> frame;
    frame.reserve(body.size() + kFrameOverhead);
    frame.push_back(head);
    frame.push_back(kStx);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(kTerminator);
    // The CRC covers the head through the terminator, the same range finish() checks, so it must
    // be taken before its own bytes are appended.
    const uint16_t crc = crc16(frame);
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    return frame;
}

std::vector<uint8_t> buildCommand(Command command, std::span<const uint8_t> params)
{
    return buildFrame(static_cast<uint8_t>(command), params);
}

std::size_t commandParamsSize(uint8_t code)
{
    // A code that is not known also counts as having no parameters.
    return code == static_cast<uint8_t>(Command::SetTime) ? kSetTimeParamsSize : 0;
}

namespace
{

ParsedFrame needMore(std::size_t total)
{
    ParsedFrame frame;
    // This is the frame's total size from its first byte, not the number of bytes still missing.
    frame.needed = total;
    return frame;
}

ParsedFrame malformed(ParseFault fault)
{
    ParsedFrame frame;
    frame.status = ParseStatus::Malformed;
    frame.fault = fault;
    return frame;
}

// Checks the terminator and CRC once the payload's extent is known.
ParsedFrame finish(std::span<const uint8_t> bytes, std::size_t payloadSize)
{
    // Head and STX take indexes 0 and 1, so an empty payload puts the terminator at index 2. It is
    // checked before the CRC has arrived, which reports a bad frame without waiting for more.
    const std::size_t terminator = 2 + payloadSize;
    if (bytes.size() <= terminator)
        return needMore(terminator + 1);
    if (bytes[terminator] != kTerminator)
        return malformed(ParseFault::BadTerminator);
    const std::size_t length = terminator + 1 + kCrcSize;
    if (bytes.size() < length)
        return needMore(length);
    const uint16_t sent = static_cast<uint16_t>((bytes[terminator + 1] << 8) | bytes[terminator + 2]);
    if (crc16(bytes.first(terminator + 1)) != sent)
        return malformed(ParseFault::CrcMismatch);

    ParsedFrame frame;
    frame.status = ParseStatus::Complete;
    frame.needed = length;
    frame.head = bytes[0];
    frame.payloadSize = payloadSize;
    return frame;
}

// The upload payload ends where a zero length byte stands in for the next record.
ParsedFrame finishUpload(std::span<const uint8_t> bytes)
{
    std::size_t pos = 2 + kIdentitySize;
    if (bytes.size() < pos)
        return needMore(pos);
    while (true) {
        if (bytes.size() <= pos)
            return needMore(pos + 1);
        const std::size_t len = bytes[pos];
        // pos counts from the start of the frame, so pos - 2 is the payload's size and finish()
        // checks this very zero byte as the terminator.
        if (len == 0)
            return finish(bytes, pos - 2);
        if (len < kRecordMinLen)
            return malformed(ParseFault::BadRecord);
        // The length byte does not count itself: a 9 at index 20 puts the next length byte at 30.
        pos += 1 + len;
        // Checked before asking for the record's bytes, so a run of garbled lengths cannot keep
        // the caller waiting for more than the largest answer.
        if (pos + 1 + kCrcSize > kMaxAnswerSize)
            return malformed(ParseFault::TooLarge);
    }
}

std::size_t fixedAnswerPayload(Command command)
{
    switch (command) {
    case Command::Interrogate:
        return kInterrogatePayloadSize;
    case Command::GetTime:
        return kTimeSize;
    default:
        return 0;
    }
}

} // namespace

ParsedFrame parseAnswer(std::span<const uint8_t> bytes, Command command)
{
    if (bytes.empty())
        return needMore(1);
    if (bytes[0] != kAck && bytes[0] != kNak)
        return malformed(ParseFault::BadStatus);
    if (bytes.size() < 2)
        return needMore(2);
    if (bytes[1] != kStx)
        return malformed(ParseFault::BadStx);
    // A refusal carries no payload, whatever the command, so this must come before the choice by
    // command.
    if (bytes[0] == kNak)
        return finish(bytes, 0);
    if (command == Command::UploadBarcodes)
        return finishUpload(bytes);
    return finish(bytes, fixedAnswerPayload(command));
}

std::size_t uploadRecordsIn(std::span<const uint8_t> bytes)
{
    std::size_t records = 0;
    std::size_t pos = 2 + kIdentitySize;
    // Counts whole records in an answer that may still be arriving: with a length byte of 9 and
    // five bytes after it, that record is not counted yet. Nothing else about the frame is
    // checked.
    while (pos < bytes.size() && bytes[pos] != 0 && pos + 1 + bytes[pos] <= bytes.size()) {
        pos += 1 + bytes[pos];
        ++records;
    }
    return records;
}

ParsedFrame parseCommand(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return needMore(1);
    if (bytes.size() < 2)
        return needMore(2);
    if (bytes[1] != kStx)
        return malformed(ParseFault::BadStx);
    return finish(bytes, commandParamsSize(bytes[0]));
}

} // namespace csp2
