#pragma once

#include "reportengine/ReportError.h"

namespace reportengine
{

// Throws ReportError with the message; every failure of the engine leaves through here.
[[noreturn]] inline void fail(const QString& message)
{
    throw ReportError(message);
}

} // namespace reportengine
