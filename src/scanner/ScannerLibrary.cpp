/*
 * Binds all entry points or throws: a missing ordinal of 0 means that none is lacking.
 */
#include "scanner/ScannerLibrary.h"

#include "scanlet/Error.h"

ScannerLibrary ScannerLibrary::bind(const ProcAddress& procAddress)
{
    const csp2::BindResult bound = csp2::bind(procAddress);
    if (bound.missing != 0)
        scanlet::fail(QString("The scanner library has no entry point with ordinal %1.").arg(bound.missing));
    return ScannerLibrary{bound.entryPoints};
}
