// What must hold for any bytes fed to the parsers; the fuzz target and the regression test of
// its findings both check it. Returns an empty string, or the property that failed.
#pragma once

#include "csp2/Protocol.h"
#include "csp2/Records.h"

#include <span>

// Feeds the same bytes to the answer parser once per command, then to the command parser and the
// time stamp decoder, and stops at the first property that fails. Every result is a string
// literal, so a caller can test its first character without a null check.
inline const char* checkParserProperties(std::span<const uint8_t> bytes)
{
    using csp2::wire::Command;
    for (Command command : {Command::Interrogate, Command::ClearBarcodes, Command::PowerDown, Command::UploadBarcodes,
                            Command::SetTime, Command::GetTime}) {
        const csp2::ParsedFrame frame = csp2::parseAnswer(bytes, command);
        // A caller that reads until it has needed bytes would make no progress if needed were
        // already reached.
        if (frame.status == csp2::ParseStatus::NeedMore && frame.needed <= bytes.size())
            return "need-more asks for no more bytes than it has";
        if (!frame.complete())
            continue;
        // The 3 is the terminator and the two CRC bytes, so an empty payload at offset 2 gives
        // needed = 5.
        if (frame.needed > bytes.size() || frame.payloadOffset + frame.payloadSize + 3 != frame.needed)
            return "a complete frame's extent lies outside the bytes";
        // A NAK frame is complete but has an empty payload, so there is nothing to decode.
        if (!frame.acknowledged())
            continue;
        const auto payload = bytes.subspan(frame.payloadOffset, frame.payloadSize);
        if (command == Command::UploadBarcodes && !csp2::decodeUpload(payload))
            return "a complete upload frame whose records do not decode";
        if (command == Command::Interrogate && !csp2::decodeInterrogate(payload))
            return "a complete interrogate frame whose identity does not decode";
        // The extent check above keeps first() within the bytes.
        if (csp2::parseAnswer(bytes.first(frame.needed), command).needed != frame.needed)
            return "a complete frame parses differently without the bytes after it";
    }
    const csp2::ParsedFrame command = csp2::parseCommand(bytes);
    if (command.status == csp2::ParseStatus::NeedMore && command.needed <= bytes.size())
        return "command need-more asks for no more bytes than it has";
    if (command.complete() && command.needed > bytes.size())
        return "a complete command's extent lies outside the bytes";
    if (bytes.size() >= csp2::wire::kTimeStampSize) {
        // Takes the leading bytes unframed, so stamps that hold no real moment get here too.
        const csp2::DateTimeFields stamp = csp2::decodeTimeStamp(bytes.first<csp2::wire::kTimeStampSize>());
        const std::string text = csp2::timeStampText(stamp);
        // The mark has 8 characters, so an invalid stamp gives 27.
        if (text.size() != (csp2::validDateTime(stamp) ? 19 : 19 + csp2::kInvalidStampMark.size()))
            return "a time stamp's text is not 19 characters, or 19 after the mark of an invalid one";
    }
    return "";
}
