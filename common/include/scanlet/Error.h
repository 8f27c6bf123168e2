#pragma once

#include "errors/Error.h"

namespace scanlet
{

// A failure of the tool or a companion, for the user: what failed and what to do about it.
class Error : public errors::Error
{
  public:
    using errors::Error::Error;
};

// Throws Error with the message.
[[noreturn]] inline void fail(const QString& message)
{
    throw Error(message);
}

} // namespace scanlet
