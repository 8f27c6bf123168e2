/*
 * Resolves the library's entry points by passing csp2ProcAddress to bindAll.
 */
#include "ScannerBinding.h"

Library bindLibrary()
{
    return csp2::bindAll(csp2ProcAddress);
}
