#include "scanner/ScannerLibrary.h"

#include <stdexcept>
#include <string>

ScannerLibrary ScannerLibrary::bind(const ProcAddress& procAddress)
{
    const csp2::BindResult bound = csp2::bind(procAddress);
    if (bound.missing != 0)
        throw std::runtime_error("The scanner library has no entry point with ordinal " +
                                 std::to_string(bound.missing) + ".");
    return ScannerLibrary{bound.entryPoints};
}
