// What must hold for any packet buffer and length that the window slices: nothing outside the
// buffer is read, and a barcode fits the window's barcode text. The input: four bytes of the
// length (little endian), one byte of the buffer's size, then the buffer's bytes (zeros after
// the input ends). Returns an empty string, or the property that failed.
#pragma once

#include "csp2/Packet.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace fuzzing
{

inline const char* checkPacketSlicingProperties(std::span<const uint8_t> input)
{
    if (input.size() < 5)
        return "";
    int32_t length = 0;
    std::memcpy(&length, input.data(), sizeof length);
    // Exactly the buffer's size, so that AddressSanitizer sees any byte read past it.
    std::vector<char> buffer(input[4]);
    const auto bytes = input.subspan(5);
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
    const auto fields = csp2::slicePacket(buffer, length);
    const bool usable = length >= 0 && static_cast<std::size_t>(length) >= csp2::kShortestPacket &&
                        static_cast<std::size_t>(length) <= buffer.size();
    if (fields.has_value() != usable)
        return "a packet taken or refused against its length";
    if (!fields)
        return "";
    if (fields->barcode.data() != buffer.data() + 2 ||
        fields->barcode.size() != static_cast<std::size_t>(length) - csp2::kShortestPacket)
        return "the barcode is not the bytes between the symbology and the time stamp";
    if (fields->symbology != static_cast<uint8_t>(buffer[1]) ||
        !std::equal(fields->timeStamp.begin(), fields->timeStamp.end(), buffer.begin() + (length - 4)))
        return "the symbology or the time stamp is not where the packet has it";
    // The window's barcode text holds what its 100-byte packet buffer can carry, and its zero.
    if (buffer.size() <= 100 && fields->barcode.size() + 1 > 100 - csp2::kShortestPacket + 1)
        return "a barcode longer than the window's barcode text";
    return "";
}

} // namespace fuzzing
