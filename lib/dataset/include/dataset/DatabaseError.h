#pragma once

#include <stdexcept>
#include <string>

namespace dataset
{

// Every failure of the database layer, carrying the engine's own message.
class DatabaseError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

} // namespace dataset
