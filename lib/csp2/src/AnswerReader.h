// Reading one answer of the scanner within its deadlines, over any source of bytes and time, so
// that a fake line can drive it (the fuzz target does) as the serial link does.
#pragma once

#include "csp2/Protocol.h"
#include "csp2/Timeouts.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace csp2
{

class ByteSource
{
  public:
    using Time = std::chrono::steady_clock::time_point;
    enum class Wait { Data, TimedOut, Failed, Cancelled };

    virtual ~ByteSource() = default;
    // Appends at most `most` of the bytes that arrive before the deadline (at least one when Data).
    virtual Wait read(std::vector<uint8_t>& into, std::size_t most, Time deadline) = 0;
    virtual Time now() const = 0;
    // Why the last read failed.
    virtual std::string reason() const = 0;
};

struct AnswerResult {
    int32_t result = 0; // Csp2Ok, or the Csp2Result of the failure
    std::string reason; // on failure, why, in words
};

// Reads the answer to command into answer: the first byte within timeouts.firstByte, each
// further one within timeouts.interByte, the whole within its wire time at timeouts.baud plus
// timeouts.answerMargin, and never more than wire::kMaxAnswerSize bytes. On success parsed
// holds the frame's layout; progress, if any, hears the bytes received so far, and a false from
// it, or a Cancelled wait, ends the read with Csp2ErrCancelled.
AnswerResult readAnswer(ByteSource& line, wire::Command command, const Timeouts& timeouts, std::vector<uint8_t>& answer,
                        ParsedFrame& parsed, const std::function<bool(std::size_t)>& progress = {});

} // namespace csp2
