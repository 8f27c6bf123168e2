// Every constant of the CS1504 wire protocol, named once. The scanner library and the virtual
// scanner both take them from here, so a correction found on a real device is one line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace csp2::wire
{

// Line: 9600 baud, 8 data bits, odd parity, 1 stop bit; a byte is 11 bit times on the wire.
inline constexpr int kBaudRate = 9600;
inline constexpr int kBitsPerByte = 11;

// Frame bytes.
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kTerminator = 0x00;
inline constexpr std::size_t kCrcSize = 2; // sent high byte first
// STATUS/CMD, STX, terminator, two CRC bytes.
inline constexpr std::size_t kFrameOverhead = 3 + kCrcSize;

// CRC-16: reflected polynomial, initial value, no final XOR.
inline constexpr uint16_t kCrcPolynomial = 0xA001;
inline constexpr uint16_t kCrcInitial = 0xFFFF;

// Commands (host to scanner).
enum class Command : uint8_t {
    Interrogate = 0x01,
    ClearBarcodes = 0x02,
    PowerDown = 0x05,
    UploadBarcodes = 0x07,
    SetTime = 0x09,
    GetTime = 0x0A,
};

// Payload sizes.
inline constexpr std::size_t kDeviceIdSize = 8;
inline constexpr std::size_t kSoftwareVersionSize = 8;
inline constexpr std::size_t kIdentitySize = kDeviceIdSize + kSoftwareVersionSize;
inline constexpr std::size_t kInterrogatePayloadSize = 1 + 1 + kIdentitySize; // protocol, status, identity
inline constexpr std::size_t kTimeSize = 6; // seconds, minutes, hours, day, month, year in century
inline constexpr std::size_t kSetTimeParamsSize = kTimeSize;

// Barcode record: LEN SYMBOLOGY DATA... TS0..TS3; LEN counts the bytes after it.
inline constexpr std::size_t kTimeStampSize = 4;
inline constexpr std::size_t kRecordMinLen = 1 + kTimeStampSize; // symbology + time stamp, no data
inline constexpr std::size_t kRecordMaxLen = 255;
// The longest upload answer taken. A CS1504's memory holds about 500 barcodes of 13 digits,
// 19 bytes a record, so its whole answer is some 10 KiB; 64 KiB leaves a wide margin and bounds
// a call to about 75 s at line speed. A device that keeps sending valid records is refused as
// soon as a record would end past it, rather than read for minutes.
inline constexpr std::size_t kMaxAnswerSize = 64 * 1024;

// Time stamp: one 32-bit value, most significant byte first; fields from the top bit down.
struct BitField {
    unsigned shift;
    unsigned width;
};
inline constexpr BitField kStampSeconds{26, 6};
inline constexpr BitField kStampMinutes{20, 6};
inline constexpr BitField kStampHours{15, 5};
inline constexpr BitField kStampDay{10, 5};
inline constexpr BitField kStampMonth{6, 4};
inline constexpr BitField kStampYear{0, 6}; // years since kStampEpochYear
inline constexpr int kStampEpochYear = 2000;

// Exchange rules.
inline constexpr int kWakeAttempts = 5;
inline constexpr std::chrono::milliseconds kFirstByteTimeout{1000};
inline constexpr std::chrono::milliseconds kInterByteTimeout{250};
// Added to an answer's own wire time to bound the whole answer.
inline constexpr std::chrono::milliseconds kAnswerMargin{500};

// Wire time of n bytes at the given speed, in microseconds.
constexpr std::chrono::microseconds wireTime(std::size_t bytes, int baud = kBaudRate)
{
    return std::chrono::microseconds(static_cast<long long>(bytes) * kBitsPerByte * 1'000'000LL / baud);
}

} // namespace csp2::wire
