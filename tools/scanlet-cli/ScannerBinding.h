// The scanner library's entry points that scanlet-cli calls, bound by ordinal as the window binds them.
#pragma once

#include "csp2/csp2.h"

struct Library {
    Csp2OpenPortFn openPort;
    Csp2UploadFn upload;
    Csp2DeviceIdFn deviceId;
    Csp2ProtocolFn protocol;
    Csp2SystemStatusFn systemStatus;
    Csp2SoftwareVersionFn softwareVersion;
    Csp2PacketFn packet;
    Csp2TimeStampTextFn timeStampText;
    Csp2SymbologyNameFn symbologyName;
    Csp2EraseMemoryFn eraseMemory;
    Csp2ReadClockFn readClock;
    Csp2SetClockFn setClock;
    Csp2FinishFn finish;
};

// Throws std::runtime_error naming an ordinal that the library lacks.
Library bindLibrary();
