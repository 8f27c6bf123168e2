/*
 * Splits a packet into its symbology code, barcode and time stamp, refusing a length that is too
 * short or exceeds the buffer.
 */
#include "csp2/Packet.h"

#include <algorithm>

namespace csp2
{

std::optional<PacketFields> slicePacket(std::span<const char> buffer, int32_t length)
{
    if (length < 0 || static_cast<std::size_t>(length) < kShortestPacket ||
        static_cast<std::size_t>(length) > buffer.size())
        return std::nullopt;
    const auto packet = buffer.first(static_cast<std::size_t>(length));
    PacketFields fields;
    fields.symbology = static_cast<uint8_t>(packet[1]);
    // A view into the caller's buffer, valid only as long as that is; empty at the shortest
    // length.
    fields.barcode = packet.subspan(2, packet.size() - kShortestPacket);
    std::copy_n(packet.end() - static_cast<std::ptrdiff_t>(wire::kTimeStampSize), wire::kTimeStampSize,
                fields.timeStamp.begin());
    return fields;
}

} // namespace csp2
