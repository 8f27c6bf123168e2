/*
 * Turns failing library results into exceptions that carry the tool's exit status. check() passes
 * zero and positive results straight through; for a negative one it throws, asking exitFor() for
 * the status unless the caller named one.
 */
#include "Failure.h"

#include "csp2/csp2.h"

int exitFor(int32_t result)
{
    switch (result) {
    case Csp2ErrBadPortIndex:
    case Csp2ErrNoSuchDevice:
    case Csp2ErrPermission:
    case Csp2ErrDeviceBusy:
    case Csp2ErrOpenFailed:
    case Csp2ErrNoPortOpen:
        return kPortFailure;
    case Csp2ErrNoAnswer:
    case Csp2ErrTimeout:
        return kNoAnswer;
    case Csp2ErrCrc:
    case Csp2ErrNak:
    case Csp2ErrMalformed:
    case Csp2ErrTooLong:
        return kBadAnswer;
    case Csp2ErrIo:
        return kPortIoFailure;
    default:
        return kOtherFailure;
    }
}

int32_t check(int32_t result, const char* what, int status)
{
    // The reason is the library's last error text, so check() has to run before another library
    // call can replace it.
    if (result < 0)
        throw Failure(status ? status : exitFor(result), QStringLiteral("%1 failed (%2): %3")
                                                             .arg(QLatin1String(what))
                                                             .arg(result)
                                                             .arg(QString::fromUtf8(csp2LastErrorText())));
    return result;
}
