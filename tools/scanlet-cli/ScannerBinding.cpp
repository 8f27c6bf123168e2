#include "ScannerBinding.h"

#include <stdexcept>
#include <string>

namespace
{

template <typename Fn> Fn entry(int32_t ordinal)
{
    void* address = csp2ProcAddress(ordinal);
    if (!address)
        throw std::runtime_error("the scanner library has no entry point " + std::to_string(ordinal));
    return reinterpret_cast<Fn>(address);
}

} // namespace

Library bindLibrary()
{
    return {entry<Csp2OpenPortFn>(17),   entry<Csp2UploadFn>(20),        entry<Csp2DeviceIdFn>(7),
            entry<Csp2ProtocolFn>(11),   entry<Csp2SystemStatusFn>(15),  entry<Csp2SoftwareVersionFn>(14),
            entry<Csp2PacketFn>(9),      entry<Csp2TimeStampTextFn>(32), entry<Csp2SymbologyNameFn>(5),
            entry<Csp2EraseMemoryFn>(1), entry<Csp2ReadClockFn>(16),     entry<Csp2SetClockFn>(29),
            entry<Csp2FinishFn>(19)};
}
