// The scanner library's entry points. A host reaches each through its ordinal number
// (csp2ProcAddress, csp2::Ordinal), the way a host binds the vendor's DLL, so a test can bind a
// double instead; csp2/Binding.h holds the table that pairs each ordinal with its entry point.
#pragma once

#include <cstdint>

extern "C" {

// Results below zero, one per kind of failure; csp2LastErrorText() tells the details.
enum Csp2Result : int32_t {
    Csp2Ok = 0,
    Csp2ErrNoPortOpen = -1,
    Csp2ErrBadPortIndex = -2,   // outside 0 (COM1) ... 15 (COM16)
    Csp2ErrNoSuchDevice = -3,   // nothing mapped to the port, or the device is missing
    Csp2ErrPermission = -4,     // the device exists but this user may not open it
    Csp2ErrDeviceBusy = -5,     // another program holds the device
    Csp2ErrOpenFailed = -6,     // opened but could not be set to 9600 8O1, or another failure
    Csp2ErrNoModemLines = -7,   // the device cannot report CTS (a pseudo-terminal, say)
    Csp2ErrNoAnswer = -8,       // the scanner did not answer any wake-up
    Csp2ErrTimeout = -9,        // an answer started but stopped or came too slowly
    Csp2ErrCrc = -10,           // an answer's CRC did not match
    Csp2ErrNak = -11,           // the scanner refused the command
    Csp2ErrMalformed = -12,     // an answer that is not a frame of the protocol
    Csp2ErrIo = -13,            // reading or writing the port failed; the device may be gone
    Csp2ErrBadArgument = -14,   // a null buffer, a negative max, clock values out of range
    Csp2ErrNoSuchBarcode = -15, // a barcode index outside what the last upload held
    Csp2ErrTooLong = -16,       // the result does not fit in max; nothing was copied
    Csp2ErrNoData = -17,        // no successful exchange has read the scanner's identity yet
    Csp2ErrCancelled = -18,     // the host gave up the wait (csp2CancelWait from its progress hook)
};

// Function types, one per ordinal. Buffers belong to the caller; max bounds every copy: a byte
// result is at most max bytes, a text result at most max characters and a NUL (max + 1 bytes).
using Csp2OpenPortFn = int32_t (*)(int32_t portIndex);
using Csp2CtsFn = int32_t (*)();
using Csp2UploadFn = int32_t (*)();
using Csp2DeviceIdFn = int32_t (*)(char* buffer, int32_t max);
using Csp2ProtocolFn = int32_t (*)();
using Csp2SystemStatusFn = int32_t (*)();
using Csp2SoftwareVersionFn = int32_t (*)(char* buffer, int32_t max);
using Csp2PacketFn = int32_t (*)(char* buffer, int32_t index, int32_t max);
using Csp2TimeStampTextFn = int32_t (*)(const char* stamp, char* buffer, int32_t max);
using Csp2SymbologyNameFn = int32_t (*)(int32_t code, char* buffer, int32_t max);
using Csp2EraseMemoryFn = int32_t (*)();
using Csp2ReadClockFn = int32_t (*)(unsigned char* timeBuffer);
using Csp2SetClockFn = int32_t (*)(unsigned char* timeBuffer);
using Csp2FinishFn = int32_t (*)();
using Csp2LastErrorTextFn = const char* (*)();
// Called while a call waits on the scanner, at least every 50 ms and as an answer's bytes
// arrive, with the count of bytes of the answer received so far. It must not call the library,
// but for csp2CancelWait and csp2BarcodesReceived.
using Csp2ProgressFn = void (*)(void* context, int32_t bytesReceived);
using Csp2SetProgressHookFn = int32_t (*)(Csp2ProgressFn hook, void* context);
using Csp2CancelWaitFn = int32_t (*)();
using Csp2BarcodesReceivedFn = int32_t (*)();

// Calls that talk to the scanner first wake it (interrogate, up to 5 tries) and fail with a
// negative result, leaving the library's barcode memory as it was, on any fault.
int32_t csp2OpenPort(int32_t portIndex);                                 // 0 opened; closes a port held before
int32_t csp2Cts();                                                       // > 0 set, 0 clear, < 0 cannot tell
int32_t csp2Upload();                                                    // count of barcodes read into memory
int32_t csp2DeviceId(char* buffer, int32_t max);                         // 8 bytes written
int32_t csp2Protocol();                                                  // protocol version byte
int32_t csp2SystemStatus();                                              // system status byte
int32_t csp2SoftwareVersion(char* buffer, int32_t max);                  // characters written before the NUL
int32_t csp2Packet(char* buffer, int32_t index, int32_t max);            // the record as on the wire, LEN + 1 bytes
int32_t csp2TimeStampText(const char* stamp, char* buffer, int32_t max); // "YYYY-MM-DD HH:MM:SS", or "invalid ..."
int32_t csp2SymbologyName(int32_t code, char* buffer, int32_t max);      // outside 0...15: code 15's name
int32_t csp2EraseMemory();                                               // 0 erased
int32_t csp2ReadClock(unsigned char* timeBuffer); // 0 and six bytes; the buffer is untouched on failure
int32_t csp2SetClock(unsigned char* timeBuffer);  // 0 set; values out of range are refused
int32_t csp2Finish();                             // 0 once the scanner took the power-down command

// The address of the entry point with that ordinal, or null for an ordinal the library lacks.
void* csp2ProcAddress(int32_t ordinal);

// Why the latest failing call failed, in words a user can act on; empty after a success.
const char* csp2LastErrorText();

// Installs the hook that waits report to (a null hook: none); context is handed back to it. 0.
int32_t csp2SetProgressHook(Csp2ProgressFn hook, void* context);

// From the progress hook: the call that waits gives up at once, failing with Csp2ErrCancelled and
// leaving the library's barcode memory as it was. 0.
int32_t csp2CancelWait();

// From the progress hook while an upload waits: the barcodes of its answer received so far; -1
// when no upload is being read.
int32_t csp2BarcodesReceived();

} // extern "C"

namespace csp2
{

// The ordinal number of each entry point.
enum class Ordinal : int32_t {
    EraseMemory = 1,
    Cts = 4,
    SymbologyName = 5,
    DeviceId = 7,
    Packet = 9,
    Protocol = 11,
    SoftwareVersion = 14,
    SystemStatus = 15,
    ReadClock = 16,
    OpenPort = 17,
    Finish = 19,
    Upload = 20,
    SetClock = 29,
    TimeStampText = 32,
    // This library's own, beyond the vendor's: a host binds a library without them.
    LastErrorText = 100,
    SetProgressHook = 101,
    CancelWait = 102,
    BarcodesReceived = 103,
};

} // namespace csp2
