// How long the library waits on the scanner: the protocol's bounds, which a test may shorten.
#pragma once

#include "csp2/WireProtocol.h"

#include <chrono>

namespace csp2
{

struct Timeouts {
    int wakeAttempts = wire::kWakeAttempts;
    std::chrono::milliseconds firstByte = wire::kFirstByteTimeout;
    std::chrono::milliseconds interByte = wire::kInterByteTimeout;
    std::chrono::milliseconds answerMargin = wire::kAnswerMargin;
    std::chrono::milliseconds write{1000};
    int baud = wire::kBaudRate;                     // the speed the whole-answer bound assumes
    std::chrono::milliseconds progressInterval{50}; // the longest a wait goes without a progress call
};

} // namespace csp2
