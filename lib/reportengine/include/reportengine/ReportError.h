#pragma once

#include "errors/Error.h"

namespace reportengine
{

// Every failure of the engine: a definition not found or malformed, a refused selection
// formula, a database or output error. The text says what failed and what to do.
class ReportError : public errors::Error
{
  public:
    using errors::Error::Error;
};

} // namespace reportengine
