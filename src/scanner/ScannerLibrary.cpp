#include "scanner/ScannerLibrary.h"

#include "scanlet/Error.h"

namespace
{

template <typename Fn> void bindOrdinal(Fn& slot, int32_t ordinal, const ScannerLibrary::ProcAddress& procAddress)
{
    void* address = procAddress(ordinal);
    if (!address)
        scanlet::fail(QString("The scanner library has no entry point with ordinal %1.").arg(ordinal));
    slot = reinterpret_cast<Fn>(address);
}

} // namespace

ScannerLibrary ScannerLibrary::bind(const ProcAddress& procAddress)
{
    ScannerLibrary lib;
    bindOrdinal(lib.eraseMemory, 1, procAddress);
    bindOrdinal(lib.cts, 4, procAddress);
    bindOrdinal(lib.symbologyName, 5, procAddress);
    bindOrdinal(lib.deviceId, 7, procAddress);
    bindOrdinal(lib.packet, 9, procAddress);
    bindOrdinal(lib.protocol, 11, procAddress);
    bindOrdinal(lib.softwareVersion, 14, procAddress);
    bindOrdinal(lib.systemStatus, 15, procAddress);
    bindOrdinal(lib.readClock, 16, procAddress);
    bindOrdinal(lib.openPort, 17, procAddress);
    bindOrdinal(lib.finish, 19, procAddress);
    bindOrdinal(lib.upload, 20, procAddress);
    bindOrdinal(lib.setClock, 29, procAddress);
    bindOrdinal(lib.timeStampText, 32, procAddress);
    return lib;
}
