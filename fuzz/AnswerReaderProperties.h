// What must hold however a line feeds bytes and time to the answer reader; the fuzz target and
// the regression test of its findings both check it. The input is a script for a fake line:
// byte 0 picks the command; then events, each a byte of delay (its low 6 bits, times 10 ms; the
// top two bits set: the line fails instead) and a byte of length with that many bytes to send.
// Returns an empty string, or the property that failed.
#pragma once

#include "AnswerReader.h"
#include "csp2/Records.h"
#include "csp2/csp2.h"

#include <algorithm>
#include <span>

namespace fuzzing
{

class ScriptedLine final : public csp2::ByteSource
{
  public:
    explicit ScriptedLine(std::span<const uint8_t> script) : m_script(script) {}

    Wait read(std::vector<uint8_t>& into, std::size_t most, Time deadline) override
    {
        ++m_reads;
        while (true) {
            if (m_pending.empty() && !nextEvent()) {
                m_now = std::max(m_now, deadline);
                return Wait::TimedOut;
            }
            if (m_arrival > deadline) {
                m_now = std::max(m_now, deadline);
                return Wait::TimedOut;
            }
            m_now = std::max(m_now, m_arrival);
            if (m_failing) {
                m_failing = false;
                return Wait::Failed;
            }
            if (m_pending.empty())
                continue; // an event that only lets time pass
            const std::size_t take = std::min(most, m_pending.size());
            if (take == 0)
                return Wait::TimedOut; // nothing may be taken: the reader asked for no byte
            into.insert(into.end(), m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(take));
            m_pending = m_pending.subspan(take);
            return Wait::Data;
        }
    }
    Time now() const override { return m_now; }
    std::string reason() const override { return "the fake line failed"; }
    static Time start() { return Time{} + std::chrono::hours(1); }
    int reads() const { return m_reads; }

  private:
    bool nextEvent()
    {
        if (m_script.size() < 2)
            return false;
        const uint8_t control = m_script[0];
        const std::size_t length = std::min<std::size_t>(m_script[1], m_script.size() - 2);
        m_failing = (control & 0xC0) == 0xC0;
        m_arrival = std::max(m_arrival, m_now) + std::chrono::milliseconds(10 * (control & 0x3F));
        m_pending = m_script.subspan(2, length);
        m_script = m_script.subspan(2 + length);
        return true;
    }

    std::span<const uint8_t> m_script;
    std::span<const uint8_t> m_pending;
    bool m_failing = false;
    Time m_now = start();
    Time m_arrival = start();
    int m_reads = 0;
};

inline const char* checkAnswerReaderProperties(std::span<const uint8_t> input)
{
    using csp2::wire::Command;
    if (input.empty())
        return "";
    static constexpr Command kCommands[] = {Command::Interrogate,    Command::ClearBarcodes, Command::PowerDown,
                                            Command::UploadBarcodes, Command::SetTime,       Command::GetTime};
    const Command command = kCommands[input[0] % 6];
    ScriptedLine line(input.subspan(1));
    const csp2::Timeouts timeouts;
    std::vector<uint8_t> answer;
    csp2::ParsedFrame parsed;
    std::size_t lastProgress = 0;
    bool progressBackwards = false;
    const csp2::AnswerResult read = csp2::readAnswer(line, command, timeouts, answer, parsed, [&](std::size_t bytes) {
        progressBackwards = progressBackwards || bytes < lastProgress || bytes > answer.size();
        lastProgress = bytes;
        return true;
    });

    if (progressBackwards)
        return "progress went backwards or beyond what was received";
    if (answer.size() > csp2::wire::kMaxAnswerSize)
        return "the answer grew past the cap";
    // No call can hang: the first byte's wait, then the longest answer's wire time and margin.
    const auto bound = timeouts.firstByte + csp2::wire::wireTime(csp2::wire::kMaxAnswerSize + 256, timeouts.baud) +
                       timeouts.answerMargin;
    if (line.now() - ScriptedLine::start() > bound)
        return "the read took longer than any answer may";
    switch (read.result) {
    case Csp2Ok:
    case Csp2ErrNoAnswer:
    case Csp2ErrTimeout:
    case Csp2ErrCrc:
    case Csp2ErrNak:
    case Csp2ErrMalformed:
    case Csp2ErrIo:
        break;
    default:
        return "a result the reader never gives";
    }
    if (read.result != Csp2Ok)
        return read.reason.empty() ? "a failure without a reason" : "";
    if (!parsed.acknowledged() || parsed.needed > answer.size())
        return "a success without a whole acknowledged frame";
    const auto frame = std::span(answer).first(parsed.needed);
    if (csp2::parseAnswer(frame, command).needed != parsed.needed)
        return "the frame parses differently on its own";
    const auto payload = frame.subspan(parsed.payloadOffset, parsed.payloadSize);
    if (command == Command::UploadBarcodes && !csp2::decodeUpload(payload))
        return "an upload whose records do not decode";
    if (command == Command::Interrogate && !csp2::decodeInterrogate(payload))
        return "a wake-up answer whose identity does not decode";
    return "";
}

} // namespace fuzzing
