#pragma once

#include "csp2/Binding.h"

// The scanner library as the tool sees it: one entry point per ordinal, bound once at start-up.
struct ScannerLibrary : csp2::EntryPoints {
    using ProcAddress = csp2::ProcAddress;

    // Throws errors::Error naming the first ordinal that the library lacks.
    static ScannerLibrary bind(const ProcAddress& procAddress);
};
