/*
 * Takes bytes off the line in batches and hands all received so far to parseAnswer, until it calls
 * the frame complete or malformed or a wait ends without data. The parser's needed size steers the
 * loop: no parse is tried below it, and it sets how long the whole answer may take. The first byte
 * has its own limit; after it, the gap between bytes and the whole answer are bounded together.
 * Failures come back as a Csp2Result with a sentence for the user, and retrying is left to the
 * caller.
 */
#include "AnswerReader.h"

#include "csp2/csp2.h"

#include <algorithm>

namespace csp2
{

using namespace wire;

namespace
{

const char* commandName(Command command)
{
    switch (command) {
    case Command::Interrogate:
        return "wake-up (interrogate)";
    case Command::ClearBarcodes:
        return "erase";
    case Command::PowerDown:
        return "power-down";
    case Command::UploadBarcodes:
        return "upload";
    case Command::SetTime:
        return "set-time";
    case Command::GetTime:
        return "get-time";
    }
    return "unknown";
}

std::string milliseconds(std::chrono::milliseconds ms)
{
    return std::to_string(ms.count()) + " ms";
}

AnswerResult failed(int32_t result, std::string reason)
{
    return {result, std::move(reason)};
}

} // namespace

AnswerResult readAnswer(ByteSource& line, Command command, const Timeouts& timeouts, std::vector<uint8_t>& answer,
                        ParsedFrame& parsed, const std::function<bool(std::size_t)>& progress)
{
    answer.clear();
    const char* name = commandName(command);
    const std::string answerTo = std::string("the answer to the ") + name + " command";
    // Runs before each parse, so a cancel that comes with the last bytes wins over a complete
    // frame. With no progress function the read goes on.
    const auto report = [&] { return !progress || progress(answer.size()); };
    const auto cancelled = [&] {
        return failed(Csp2ErrCancelled,
                      std::string("the wait for the answer to the ") + name + " command was cancelled");
    };
    const std::string tooLarge =
        answerTo + " runs past " + std::to_string(kMaxAnswerSize) + " bytes, more than any scanner holds";
    if (const auto wait = line.read(answer, kMaxAnswerSize, line.now() + timeouts.firstByte);
        wait != ByteSource::Wait::Data) {
        if (wait == ByteSource::Wait::Cancelled)
            return cancelled();
        if (wait == ByteSource::Wait::TimedOut)
            return failed(Csp2ErrNoAnswer, std::string("no answer to the ") + name + " command within " +
                                               milliseconds(timeouts.firstByte));
        return failed(Csp2ErrIo, line.reason());
    }
    // Taken once the first bytes are in, so the scanner's delay before answering is not charged
    // against the wire time.
    const auto start = line.now();
    std::size_t needed = 0;
    while (true) {
        if (!report())
            return cancelled();
        if (answer.size() >= needed) {
            parsed = parseAnswer(answer, command);
            if (parsed.status == ParseStatus::Complete)
                break;
            if (parsed.status == ParseStatus::Malformed) {
                if (parsed.fault == ParseFault::CrcMismatch)
                    return failed(Csp2ErrCrc, answerTo + " failed its CRC check");
                if (parsed.fault == ParseFault::TooLarge)
                    return failed(Csp2ErrMalformed, tooLarge);
                return failed(Csp2ErrMalformed, answerTo + " is not a valid frame");
            }
            needed = parsed.needed;
        }
        // Not a byte past the cap is taken: a flood fails as soon as it reaches it.
        if (answer.size() >= kMaxAnswerSize)
            return failed(Csp2ErrMalformed, tooLarge);
        // At 9600 baud an answer known to need 11 bytes gets 11 * 11 * 1,000,000 / 9600 = 12604
        // microseconds plus the 500 ms margin. The bound moves out as the parser raises needed,
        // while nextByte restarts with each wait.
        const auto whole = start + wireTime(needed, timeouts.baud) + timeouts.answerMargin;
        const auto nextByte = line.now() + timeouts.interByte;
        const auto wait = line.read(answer, kMaxAnswerSize - answer.size(), std::min(whole, nextByte));
        if (wait == ByteSource::Wait::Failed)
            return failed(Csp2ErrIo, line.reason());
        if (wait == ByteSource::Wait::Cancelled)
            return cancelled();
        if (wait == ByteSource::Wait::TimedOut) {
            // The earlier deadline is the one that ended the wait; a tie is reported as a stall.
            const bool stalled = nextByte <= whole;
            return failed(Csp2ErrTimeout,
                          answerTo + (stalled ? " stopped after " + std::to_string(answer.size()) +
                                                    " bytes (no byte for " + milliseconds(timeouts.interByte) + ")"
                                              : std::string(" took longer than the line needs for its size")));
        }
    }
    // A NAK frame is complete too, so it leaves the loop like a good answer and is told apart only
    // here.
    if (!parsed.acknowledged())
        return failed(Csp2ErrNak, std::string("the scanner refused the ") + name + " command (NAK)");
    return {Csp2Ok, {}};
}

} // namespace csp2
