#include "csp2/csp2.h"

// Placeholder entry points: every call fails until the protocol is in place.
namespace {
constexpr int32_t kNotReady = -1;
}

extern "C" {
int32_t csp2OpenPort(int32_t) { return kNotReady; }
int32_t csp2Cts() { return kNotReady; }
int32_t csp2Upload() { return kNotReady; }
int32_t csp2DeviceId(char*, int32_t) { return kNotReady; }
int32_t csp2Protocol() { return kNotReady; }
int32_t csp2SystemStatus() { return kNotReady; }
int32_t csp2SoftwareVersion(char*, int32_t) { return kNotReady; }
int32_t csp2Packet(char*, int32_t, int32_t) { return kNotReady; }
int32_t csp2TimeStampText(const char*, char* buffer, int32_t max)
{
    if (buffer && max >= 0) buffer[0] = '\0';
    return kNotReady;
}
int32_t csp2SymbologyName(int32_t, char* buffer, int32_t max)
{
    if (buffer && max >= 0) buffer[0] = '\0';
    return kNotReady;
}
int32_t csp2EraseMemory() { return kNotReady; }
int32_t csp2ReadClock(unsigned char*) { return kNotReady; }
int32_t csp2SetClock(unsigned char*) { return kNotReady; }
int32_t csp2Finish() { return 0; }

void* csp2ProcAddress(int32_t ordinal)
{
    switch (ordinal) {
    case 1: return reinterpret_cast<void*>(&csp2EraseMemory);
    case 4: return reinterpret_cast<void*>(&csp2Cts);
    case 5: return reinterpret_cast<void*>(&csp2SymbologyName);
    case 7: return reinterpret_cast<void*>(&csp2DeviceId);
    case 9: return reinterpret_cast<void*>(&csp2Packet);
    case 11: return reinterpret_cast<void*>(&csp2Protocol);
    case 14: return reinterpret_cast<void*>(&csp2SoftwareVersion);
    case 15: return reinterpret_cast<void*>(&csp2SystemStatus);
    case 16: return reinterpret_cast<void*>(&csp2ReadClock);
    case 17: return reinterpret_cast<void*>(&csp2OpenPort);
    case 19: return reinterpret_cast<void*>(&csp2Finish);
    case 20: return reinterpret_cast<void*>(&csp2Upload);
    case 29: return reinterpret_cast<void*>(&csp2SetClock);
    case 32: return reinterpret_cast<void*>(&csp2TimeStampText);
    default: return nullptr;
    }
}

const char* csp2LastErrorText() { return "the scanner library is not built yet"; }
}
