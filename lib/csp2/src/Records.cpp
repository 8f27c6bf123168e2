/*
 * Converts between the bytes of payloads and the values in them: identities, uploads, packed time
 * stamps, clock settings and symbology names. A record is a length byte, a symbology, the data and
 * a time stamp, and the length does not count its own byte; decodeUpload and makeRecord both rest
 * on that. Decoding a date does not check its ranges. That is left to validDateTime and
 * validClock, and timeStampText marks a stamp that fails.
 */
#include "csp2/Records.h"

#include <algorithm>
#include <cstdio>

namespace csp2
{

using namespace wire;

std::optional<Identity> decodeInterrogate(std::span<const uint8_t> payload)
{
    // The fields sit at fixed offsets, so only the exact size will do; it also keeps the copies
    // below within the payload.
    if (payload.size() != kInterrogatePayloadSize)
        return std::nullopt;
    Identity identity;
    identity.protocol = payload[0];
    identity.status = payload[1];
    std::copy_n(payload.begin() + 2, kDeviceIdSize, identity.deviceId.begin());
    std::copy_n(payload.begin() + 2 + kDeviceIdSize, kSoftwareVersionSize, identity.softwareVersion.begin());
    return identity;
}

std::optional<Upload> decodeUpload(std::span<const uint8_t> payload)
{
    if (payload.size() < kIdentitySize)
        return std::nullopt;
    Upload upload;
    std::copy_n(payload.begin(), kDeviceIdSize, upload.deviceId.begin());
    std::copy_n(payload.begin() + kDeviceIdSize, kSoftwareVersionSize, upload.softwareVersion.begin());
    std::size_t pos = kIdentitySize;
    // The payload must end before the zero byte that closes an upload in the frame, as
    // finishUpload measures it. One that holds just the identity gives an upload without records,
    // not a failure.
    while (pos < payload.size()) {
        const std::size_t len = payload[pos];
        // Tested before the copy, which would otherwise read past the end. One bad length rejects
        // the whole upload, including the records already taken.
        if (len < kRecordMinLen || pos + 1 + len > payload.size())
            return std::nullopt;
        // The copy keeps the length byte: a record at 12 with length 10 takes bytes 12 to 22, and
        // the next begins at 23.
        upload.records.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                                    payload.begin() + static_cast<std::ptrdiff_t>(pos + 1 + len));
        pos += 1 + len;
    }
    return upload;
}

std::vector<uint8_t> encodeUpload(const DeviceId& id, const SoftwareVersion& version, std::span<const Record> records)
{
    std::vector<uint8_t> payload(id.begin(), id.end());
    payload.insert(payload.end(), version.begin(), version.end());
    // Records are joined as they are, so each must already start with its own length byte, as
    // makeRecord and decodeUpload leave it. The closing zero is not added here.
    for (const Record& record : records)
        payload.insert(payload.end(), record.begin(), record.end());
    return payload;
}

std::optional<Record> makeRecord(uint8_t symbology, std::span<const uint8_t> data,
                                 std::span<const uint8_t, kTimeStampSize> stamp)
{
    // Three data bytes and a 4-byte stamp give a length of 8 in a record of 9 bytes. Oversized
    // data is refused before the length is cut down to one byte.
    const std::size_t len = 1 + data.size() + kTimeStampSize;
    if (len > kRecordMaxLen)
        return std::nullopt;
    Record record;
    record.reserve(len + 1);
    record.push_back(static_cast<uint8_t>(len));
    record.push_back(symbology);
    record.insert(record.end(), data.begin(), data.end());
    record.insert(record.end(), stamp.begin(), stamp.end());
    return record;
}

namespace
{

uint32_t field(uint32_t value, BitField f)
{
    // With shift 4 and width 3, the value 0x5A gives 5. The width must stay below 32 for the
    // mask's shift to be defined.
    return (value >> f.shift) & ((1u << f.width) - 1u);
}

uint32_t place(int value, BitField f)
{
    // The mask keeps an oversized value out of the neighbouring fields at the price of its high
    // bits: 64 in a field 6 bits wide becomes 0.
    return (static_cast<uint32_t>(value) & ((1u << f.width) - 1u)) << f.shift;
}

} // namespace

DateTimeFields decodeTimeStamp(std::span<const uint8_t, kTimeStampSize> stamp)
{
    const uint32_t value =
        (uint32_t{stamp[0]} << 24) | (uint32_t{stamp[1]} << 16) | (uint32_t{stamp[2]} << 8) | stamp[3];
    DateTimeFields f;
    f.seconds = static_cast<int>(field(value, kStampSeconds));
    f.minutes = static_cast<int>(field(value, kStampMinutes));
    f.hours = static_cast<int>(field(value, kStampHours));
    f.day = static_cast<int>(field(value, kStampDay));
    f.month = static_cast<int>(field(value, kStampMonth));
    // The stamp holds the years since kStampEpochYear, not the calendar year.
    f.year = kStampEpochYear + static_cast<int>(field(value, kStampYear));
    return f;
}

StampBytes encodeTimeStamp(const DateTimeFields& f)
{
    // Fields are not checked. A year before the epoch, or too far after it for its bits, wraps and
    // decodes to a different date.
    const uint32_t value = place(f.seconds, kStampSeconds) | place(f.minutes, kStampMinutes) |
                           place(f.hours, kStampHours) | place(f.day, kStampDay) | place(f.month, kStampMonth) |
                           place(f.year - kStampEpochYear, kStampYear);
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

std::string formatTimeStamp(const DateTimeFields& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hours, f.minutes,
                  f.seconds);
    return text;
}

bool validDateTime(const DateTimeFields& f)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked here, before it serves as an index into kDays.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.hours < 0 || f.hours > 23 || f.minutes < 0 || f.minutes > 59 ||
        f.seconds < 0 || f.seconds > 59)
        return false;
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
    return f.day <= kDays[f.month - 1] + (f.month == 2 && leap ? 1 : 0);
}

std::string timeStampText(const DateTimeFields& fields)
{
    if (validDateTime(fields))
        return formatTimeStamp(fields);
    // The impossible date stays readable behind the mark, so the reader still sees what was
    // stored.
    return std::string(kInvalidStampMark) + formatTimeStamp(fields);
}

ClockBytes toClockBytes(const DateTimeFields& f)
{
    // Only the last two digits of the year fit the clock: 2024 is sent as 24.
    return {static_cast<uint8_t>(f.seconds), static_cast<uint8_t>(f.minutes), static_cast<uint8_t>(f.hours),
            static_cast<uint8_t>(f.day),     static_cast<uint8_t>(f.month),   static_cast<uint8_t>(f.year % 100)};
}

DateTimeFields fromClockBytes(const ClockBytes& b, int century)
{
    // century is a full year such as 2000, so a year byte of 24 gives 2024.
    return {century + b[5], b[4], b[3], b[2], b[1], b[0]};
}

bool validClock(const ClockBytes& b)
{
    // Checks each byte by itself, so 31 February passes here although validDateTime refuses it.
    return b[0] <= 59 && b[1] <= 59 && b[2] <= 23 && b[3] >= 1 && b[3] <= 31 && b[4] >= 1 && b[4] <= 12 && b[5] <= 99;
}

std::string_view symbologyName(int code)
{
    // The position is the code: 0 is UPC-A. The order must not change, and kCatchAllSymbology must
    // not exceed 15, the last index.
    static constexpr std::string_view kNames[] = {
        "UPC-A",   "UPC-E", "EAN-13",  "EAN-8",           "Code 39",     "Code 128", "Interleaved 2 of 5", "Codabar",
        "Code 93", "MSI",   "Code 11", "Discrete 2 of 5", "GS1 DataBar", "UPC-E1",   "Bookland EAN",       "Other",
    };
    if (code < 0 || code > kCatchAllSymbology)
        code = kCatchAllSymbology;
    return kNames[code];
}

} // namespace csp2
