// What the frames carry: the upload's identity and barcode records, packed time stamps, the
// six-byte clock and the names of the symbology codes.
#pragma once

#include "csp2/WireProtocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace csp2
{

using DeviceId = std::array<uint8_t, wire::kDeviceIdSize>;
using SoftwareVersion = std::array<uint8_t, wire::kSoftwareVersionSize>;
// One record exactly as on the wire: LEN SYMBOLOGY DATA... TS0..TS3.
using Record = std::vector<uint8_t>;

struct Identity {
    uint8_t protocol = 0;
    uint8_t status = 0;
    DeviceId deviceId{};
    SoftwareVersion softwareVersion{};
};

struct Upload {
    DeviceId deviceId{};
    SoftwareVersion softwareVersion{};
    std::vector<Record> records;
};

// Decoders take a complete frame's payload; nullopt when it does not hold what it should.
std::optional<Identity> decodeInterrogate(std::span<const uint8_t> payload);
std::optional<Upload> decodeUpload(std::span<const uint8_t> payload);

// The upload payload for these records (the scanner's side).
std::vector<uint8_t> encodeUpload(const DeviceId& id, const SoftwareVersion& version, std::span<const Record> records);

// A record for a barcode (the scanner's side); nullopt when the data cannot fit in one record.
std::optional<Record> makeRecord(uint8_t symbology, std::span<const uint8_t> data,
                                 std::span<const uint8_t, wire::kTimeStampSize> stamp);

// Clock and time-stamp fields, as plain values; year is the full year.
struct DateTimeFields {
    int year = wire::kStampEpochYear;
    int month = 1;
    int day = 1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    friend bool operator==(const DateTimeFields&, const DateTimeFields&) = default;
};

using StampBytes = std::array<uint8_t, wire::kTimeStampSize>;
DateTimeFields decodeTimeStamp(std::span<const uint8_t, wire::kTimeStampSize> stamp);
// Fields outside what the bits hold are masked to their width.
StampBytes encodeTimeStamp(const DateTimeFields& fields);

// "YYYY-MM-DD HH:MM:SS", always 19 characters for what a time stamp can hold.
std::string formatTimeStamp(const DateTimeFields& fields);

// Whether the fields are a moment that exists: month 1-12, a day that the month has, hours
// 0-23, minutes and seconds 0-59. A scanner whose clock went wrong stamps barcodes otherwise.
bool validDateTime(const DateTimeFields& fields);

// A time stamp as the library gives it as text: formatTimeStamp's, or, for one that holds no
// moment that exists, kInvalidStampMark and then what it holds ("invalid 2026-13-00 25:61:62",
// 27 characters), so the barcode keeps its row and nobody takes the stamp for a time.
inline constexpr std::string_view kInvalidStampMark = "invalid ";
std::string timeStampText(const DateTimeFields& fields);

// The six clock bytes: seconds, minutes, hours, day, month, year within the century.
using ClockBytes = std::array<uint8_t, wire::kTimeSize>;
ClockBytes toClockBytes(const DateTimeFields& fields);
DateTimeFields fromClockBytes(const ClockBytes& bytes, int century = wire::kStampEpochYear);
// True when every value is within the range a clock can be set to.
bool validClock(const ClockBytes& bytes);

// Codes 0..15 have names; 15, and every code outside 0..15, is the catch-all.
inline constexpr int kCatchAllSymbology = 15;
std::string_view symbologyName(int code);

} // namespace csp2
