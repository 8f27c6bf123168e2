#pragma once

#include "errors/Error.h"

namespace dataset
{

// Every failure of the database layer: what failed, the engine's own words, and what to do.
class DatabaseError : public errors::Error
{
  public:
    using errors::Error::Error;
};

} // namespace dataset
