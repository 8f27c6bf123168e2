// The C entry points over the one library context, as the vendor's DLL keeps one process state.
#include "csp2/Binding.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"

// Exposes the library as plain C functions that pass their arguments to one Context, built on the
// first call of library() and handed out by reference from then on. Callers throughout the process
// therefore share the same port, last error and progress hook. A constant table holds the
// addresses of these same functions, and csp2ProcAddress picks from it by ordinal, so a call
// through a looked-up address reaches the same Context as a direct one.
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
const char* csp2LastErrorText()
{
    // The pointer leads into a std::string: the caller must not free it, and must copy the text
    // before that string changes.
    return library().lastErrorText().c_str();
}
int32_t csp2SetProgressHook(Csp2ProgressFn hook, void* context)
{
    library().setProgressHook(hook, context);
    return Csp2Ok;
}
int32_t csp2CancelWait()
{
    library().cancelWait();
    return Csp2Ok;
}
int32_t csp2BarcodesReceived()
{
    return library().barcodesReceived();
}

} // extern "C"

namespace
{

// Designated initializers have to follow the order in which EntryPoints declares its members, and
// a member left out here would silently become null unless it has a default.
constexpr csp2::EntryPoints ownEntryPoints{
    .eraseMemory = &csp2EraseMemory,
    .cts = &csp2Cts,
    .symbologyName = &csp2SymbologyName,
    .deviceId = &csp2DeviceId,
    .packet = &csp2Packet,
    .protocol = &csp2Protocol,
    .softwareVersion = &csp2SoftwareVersion,
    .systemStatus = &csp2SystemStatus,
    .readClock = &csp2ReadClock,
    .openPort = &csp2OpenPort,
    .finish = &csp2Finish,
    .upload = &csp2Upload,
    .setClock = &csp2SetClock,
    .timeStampText = &csp2TimeStampText,
    .lastErrorText = &csp2LastErrorText,
    .setProgressHook = &csp2SetProgressHook,
    .cancelWait = &csp2CancelWait,
    .barcodesReceived = &csp2BarcodesReceived,
};

} // namespace

extern "C" {

// The address comes back untyped, so the caller must cast it to the exact signature of the
// function behind the ordinal.
void* csp2ProcAddress(int32_t ordinal)
{
    return csp2::addressOf(ownEntryPoints, ordinal);
}

} // extern "C"
