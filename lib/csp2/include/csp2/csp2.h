// The scanner library's entry points. The tool reaches each through its ordinal number
// (csp2ProcAddress), the way a host binds the vendor's DLL, so a test can bind a double instead.
#pragma once

#include <cstdint>

extern "C" {

// Function types, one per ordinal. Buffers belong to the caller; max bounds every copy.
using Csp2OpenPortFn = int32_t (*)(int32_t portIndex);                                  // 17
using Csp2CtsFn = int32_t (*)();                                                         // 4
using Csp2UploadFn = int32_t (*)();                                                      // 20
using Csp2DeviceIdFn = int32_t (*)(char* buffer, int32_t max);                           // 7
using Csp2ProtocolFn = int32_t (*)();                                                    // 11
using Csp2SystemStatusFn = int32_t (*)();                                                // 15
using Csp2SoftwareVersionFn = int32_t (*)(char* buffer, int32_t max);                    // 14
using Csp2PacketFn = int32_t (*)(char* buffer, int32_t index, int32_t max);              // 9
using Csp2TimeStampTextFn = int32_t (*)(const char* stamp, char* buffer, int32_t max);   // 32
using Csp2SymbologyNameFn = int32_t (*)(int32_t code, char* buffer, int32_t max);        // 5
using Csp2EraseMemoryFn = int32_t (*)();                                                 // 1
using Csp2ReadClockFn = int32_t (*)(unsigned char* timeBuffer);                          // 16
using Csp2SetClockFn = int32_t (*)(unsigned char* timeBuffer);                           // 29
using Csp2FinishFn = int32_t (*)();                                                      // 19

int32_t csp2OpenPort(int32_t portIndex);
int32_t csp2Cts();
int32_t csp2Upload();
int32_t csp2DeviceId(char* buffer, int32_t max);
int32_t csp2Protocol();
int32_t csp2SystemStatus();
int32_t csp2SoftwareVersion(char* buffer, int32_t max);
int32_t csp2Packet(char* buffer, int32_t index, int32_t max);
int32_t csp2TimeStampText(const char* stamp, char* buffer, int32_t max);
int32_t csp2SymbologyName(int32_t code, char* buffer, int32_t max);
int32_t csp2EraseMemory();
int32_t csp2ReadClock(unsigned char* timeBuffer);
int32_t csp2SetClock(unsigned char* timeBuffer);
int32_t csp2Finish();

// The address of the entry point with that ordinal, or null for an ordinal the library lacks.
void* csp2ProcAddress(int32_t ordinal);

// Why the latest failing call failed, in words a user can act on; empty after a success.
const char* csp2LastErrorText();

}  // extern "C"
