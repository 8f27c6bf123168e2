// A barcode packet as the packet entry point hands it over: the record as on the wire,
// LEN SYMBOLOGY DATA... TS0..TS3, whose length is LEN + 1.
#pragma once

#include "csp2/WireProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace csp2
{

// The length byte, the symbology and the time stamp: a packet this long holds an empty barcode.
inline constexpr std::size_t kShortestPacket = 1 + wire::kRecordMinLen;

struct PacketFields {
    uint8_t symbology = 0;                              // byte 1, as sent
    std::span<const char> barcode;                      // bytes 2 ... length - 5
    std::array<char, wire::kTimeStampSize> timeStamp{}; // the last four bytes, in packet order
};

// The fields of the first length bytes of buffer; nullopt when length is below kShortestPacket or
// beyond the buffer, so nothing outside the buffer is ever read.
std::optional<PacketFields> slicePacket(std::span<const char> buffer, int32_t length);

} // namespace csp2
