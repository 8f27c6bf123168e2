/*
 * The entry points bindAll() returns become the base part of the result.
 */
#include "scanner/ScannerLibrary.h"

ScannerLibrary ScannerLibrary::bind(const ProcAddress& procAddress)
{
    return ScannerLibrary{csp2::bindAll(procAddress)};
}
