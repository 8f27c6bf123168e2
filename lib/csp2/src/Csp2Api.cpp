// The C entry points over the one library context, as the vendor's DLL keeps one process state.
#include "csp2/Context.h"
#include "csp2/csp2.h"

csp2::Context& csp2::library()
{
    static csp2::Context context;
    return context;
}

using csp2::library;

extern "C" {

int32_t csp2OpenPort(int32_t portIndex)
{
    return library().openPort(portIndex);
}
int32_t csp2Cts()
{
    return library().cts();
}
int32_t csp2Upload()
{
    return library().upload();
}
int32_t csp2DeviceId(char* buffer, int32_t max)
{
    return library().deviceId(buffer, max);
}
int32_t csp2Protocol()
{
    return library().protocol();
}
int32_t csp2SystemStatus()
{
    return library().systemStatus();
}
int32_t csp2SoftwareVersion(char* buffer, int32_t max)
{
    return library().softwareVersion(buffer, max);
}
int32_t csp2Packet(char* buffer, int32_t index, int32_t max)
{
    return library().packet(buffer, index, max);
}
int32_t csp2TimeStampText(const char* stamp, char* buffer, int32_t max)
{
    return library().timeStampText(stamp, buffer, max);
}
int32_t csp2SymbologyName(int32_t code, char* buffer, int32_t max)
{
    return library().symbologyName(code, buffer, max);
}
int32_t csp2EraseMemory()
{
    return library().eraseMemory();
}
int32_t csp2ReadClock(unsigned char* timeBuffer)
{
    return library().readClock(timeBuffer);
}
int32_t csp2SetClock(unsigned char* timeBuffer)
{
    return library().setClock(timeBuffer);
}
int32_t csp2Finish()
{
    return library().finish();
}

void* csp2ProcAddress(int32_t ordinal)
{
    switch (ordinal) {
    case 1:
        return reinterpret_cast<void*>(&csp2EraseMemory);
    case 4:
        return reinterpret_cast<void*>(&csp2Cts);
    case 5:
        return reinterpret_cast<void*>(&csp2SymbologyName);
    case 7:
        return reinterpret_cast<void*>(&csp2DeviceId);
    case 9:
        return reinterpret_cast<void*>(&csp2Packet);
    case 11:
        return reinterpret_cast<void*>(&csp2Protocol);
    case 14:
        return reinterpret_cast<void*>(&csp2SoftwareVersion);
    case 15:
        return reinterpret_cast<void*>(&csp2SystemStatus);
    case 16:
        return reinterpret_cast<void*>(&csp2ReadClock);
    case 17:
        return reinterpret_cast<void*>(&csp2OpenPort);
    case 19:
        return reinterpret_cast<void*>(&csp2Finish);
    case 20:
        return reinterpret_cast<void*>(&csp2Upload);
    case 29:
        return reinterpret_cast<void*>(&csp2SetClock);
    case 32:
        return reinterpret_cast<void*>(&csp2TimeStampText);
    default:
        return nullptr;
    }
}

const char* csp2LastErrorText()
{
    return library().lastErrorText().c_str();
}

} // extern "C"
