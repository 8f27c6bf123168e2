#pragma once

#include "csp2/csp2.h"

#include <cstdint>
#include <functional>

// The scanner library as the tool sees it: one entry point per ordinal, bound once at start-up.
struct ScannerLibrary {
    using ProcAddress = std::function<void*(int32_t ordinal)>;

    // Throws scanlet::Error naming the first ordinal that the library lacks.
    static ScannerLibrary bind(const ProcAddress& procAddress);

    Csp2EraseMemoryFn eraseMemory = nullptr;         // 1
    Csp2CtsFn cts = nullptr;                         // 4
    Csp2SymbologyNameFn symbologyName = nullptr;     // 5
    Csp2DeviceIdFn deviceId = nullptr;               // 7
    Csp2PacketFn packet = nullptr;                   // 9
    Csp2ProtocolFn protocol = nullptr;               // 11
    Csp2SoftwareVersionFn softwareVersion = nullptr; // 14
    Csp2SystemStatusFn systemStatus = nullptr;       // 15
    Csp2ReadClockFn readClock = nullptr;             // 16
    Csp2OpenPortFn openPort = nullptr;               // 17
    Csp2FinishFn finish = nullptr;                   // 19
    Csp2UploadFn upload = nullptr;                   // 20
    Csp2SetClockFn setClock = nullptr;               // 29
    Csp2TimeStampTextFn timeStampText = nullptr;     // 32
};
