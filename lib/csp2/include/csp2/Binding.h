// The one table that pairs each ordinal with its entry point. The library answers
// csp2ProcAddress from it, a host binds its slots from it, and a test double hands out its own
// functions through it, so no ordinal number is written anywhere else.
#pragma once

#include "csp2/csp2.h"
#include "errors/Error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>

namespace csp2
{

// One typed slot per entry point; null where the library has none.
struct EntryPoints {
    Csp2EraseMemoryFn eraseMemory = nullptr;
    Csp2CtsFn cts = nullptr;
    Csp2SymbologyNameFn symbologyName = nullptr;
    Csp2DeviceIdFn deviceId = nullptr;
    Csp2PacketFn packet = nullptr;
    Csp2ProtocolFn protocol = nullptr;
    Csp2SoftwareVersionFn softwareVersion = nullptr;
    Csp2SystemStatusFn systemStatus = nullptr;
    Csp2ReadClockFn readClock = nullptr;
    Csp2OpenPortFn openPort = nullptr;
    Csp2FinishFn finish = nullptr;
    Csp2UploadFn upload = nullptr;
    Csp2SetClockFn setClock = nullptr;
    Csp2TimeStampTextFn timeStampText = nullptr;
    Csp2LastErrorTextFn lastErrorText = nullptr;
    Csp2SetProgressHookFn setProgressHook = nullptr;
    Csp2CancelWaitFn cancelWait = nullptr;
    Csp2BarcodesReceivedFn barcodesReceived = nullptr;
};

// A row of the table: the slot, its ordinal, and whether a library must have it to be bound.
template <auto Slot> struct Binding {
    static constexpr auto slot = Slot;
    Ordinal ordinal;
    bool required = true;
};

inline constexpr std::tuple bindings{
    Binding<&EntryPoints::eraseMemory>{Ordinal::EraseMemory},
    Binding<&EntryPoints::cts>{Ordinal::Cts},
    Binding<&EntryPoints::symbologyName>{Ordinal::SymbologyName},
    Binding<&EntryPoints::deviceId>{Ordinal::DeviceId},
    Binding<&EntryPoints::packet>{Ordinal::Packet},
    Binding<&EntryPoints::protocol>{Ordinal::Protocol},
    Binding<&EntryPoints::softwareVersion>{Ordinal::SoftwareVersion},
    Binding<&EntryPoints::systemStatus>{Ordinal::SystemStatus},
    Binding<&EntryPoints::readClock>{Ordinal::ReadClock},
    Binding<&EntryPoints::openPort>{Ordinal::OpenPort},
    Binding<&EntryPoints::finish>{Ordinal::Finish},
    Binding<&EntryPoints::upload>{Ordinal::Upload},
    Binding<&EntryPoints::setClock>{Ordinal::SetClock},
    Binding<&EntryPoints::timeStampText>{Ordinal::TimeStampText},
    Binding<&EntryPoints::lastErrorText>{Ordinal::LastErrorText, false},
    Binding<&EntryPoints::setProgressHook>{Ordinal::SetProgressHook, false},
    Binding<&EntryPoints::cancelWait>{Ordinal::CancelWait, false},
    Binding<&EntryPoints::barcodesReceived>{Ordinal::BarcodesReceived, false},
};

// Calls visit(row, slot) for each row of the table, in its order; slot is a reference to the
// row's member of entryPoints (const when entryPoints is).
template <typename Points, typename Visit> constexpr void forEachBinding(Points& entryPoints, Visit&& visit)
{
    std::apply([&](const auto&... row) { (visit(row, entryPoints.*(std::remove_cvref_t<decltype(row)>::slot)), ...); },
               bindings);
}

// The address of the entry point with that ordinal among entryPoints, or null.
inline void* addressOf(const EntryPoints& entryPoints, int32_t ordinal)
{
    void* address = nullptr;
    forEachBinding(entryPoints, [&](const auto& row, const auto& slot) {
        if (static_cast<int32_t>(row.ordinal) == ordinal)
            address = reinterpret_cast<void*>(slot);
    });
    return address;
}

using ProcAddress = std::function<void*(int32_t ordinal)>;

struct BindResult {
    EntryPoints entryPoints;
    int32_t missing = 0; // the first required ordinal that procAddress lacks; 0 when none
};

// Fills every slot whose ordinal procAddress has.
inline BindResult bind(const ProcAddress& procAddress)
{
    BindResult result;
    forEachBinding(result.entryPoints, [&](const auto& row, auto& slot) {
        const auto ordinal = static_cast<int32_t>(row.ordinal);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(procAddress(ordinal));
        if (!slot && row.required && result.missing == 0)
            result.missing = ordinal;
    });
    return result;
}

// Every slot whose ordinal procAddress has. Throws errors::Error naming the first required
// ordinal it lacks.
inline EntryPoints bindAll(const ProcAddress& procAddress)
{
    const BindResult bound = bind(procAddress);
    if (bound.missing != 0)
        throw errors::Error(
            QStringLiteral("The scanner library has no entry point with ordinal %1.").arg(bound.missing));
    return bound.entryPoints;
}

} // namespace csp2
