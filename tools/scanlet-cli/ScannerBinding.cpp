/*
 * Binds the library's entry points and throws when one is missing, so callers get a complete table
 * or none.
 */
#include "ScannerBinding.h"

#include <stdexcept>
#include <string>

Library bindLibrary()
{
    const csp2::BindResult bound = csp2::bind(csp2ProcAddress);
    if (bound.missing != 0)
        throw std::runtime_error("the scanner library has no entry point " + std::to_string(bound.missing));
    return bound.entryPoints;
}
