/*
 * Reads fault descriptions and distorts a simulated scanner's answers accordingly. parseFault()
 * turns each text into a Fault, and applies() decides whether it concerns a given command.
 * Refusals and extra scans are only reported, by refusedByFault() and scanAfter(), since they
 * concern the scanner's state; applyFaults() alters the bytes and timing of an answer already
 * built.
 */
#include "Faults.h"

#include "Responder.h"
#include "csp2/WireProtocol.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

using csp2::wire::Command;

namespace
{

// The spellings parseFault() accepts; faultSyntaxHelp() repeats them by hand, so a new kind needs
// both.
const std::array<std::pair<const char*, FaultKind>, 7> kKinds{{
    {"crc", FaultKind::Crc},
    {"truncate", FaultKind::Truncate},
    {"nak", FaultKind::Nak},
    {"silence", FaultKind::Silence},
    {"garbage", FaultKind::Garbage},
    {"slow", FaultKind::Slow},
    {"scan", FaultKind::Scan},
}};

const std::array<std::pair<const char*, Command>, 6> kCommands{{
    {"interrogate", Command::Interrogate},
    {"clear", Command::ClearBarcodes},
    {"power-down", Command::PowerDown},
    {"upload", Command::UploadBarcodes},
    {"set-time", Command::SetTime},
    {"get-time", Command::GetTime},
}};

// Never a valid status byte first, so garbage at offset 0 is caught at once.
constexpr std::array<uint8_t, 8> kGarbage{0xA5, 0xFF, 0x5A, 0x00, 0x13, 0x37, 0xC3, 0x3C};

} // namespace

// The defaults quoted here come from Fault's initializers and from parseFault(), and must change
// together with them.
QString faultSyntaxHelp()
{
    return QStringLiteral(
        "FAULT is KIND:WHEN[:OFFSET[:MS]]; --fault may be given more than once.\n"
        "  KIND    crc       the answer's last CRC byte is inverted\n"
        "          truncate  only the first OFFSET bytes are sent (default 0 = none)\n"
        "          nak       the command is refused with a NAK and not carried out\n"
        "          silence   nothing is sent\n"
        "          garbage   8 junk bytes are inserted before byte OFFSET (default 0)\n"
        "          slow      a pause of MS milliseconds (default 400) before byte OFFSET (default 1)\n"
        "          scan      a barcode is scanned (added to the memory) right after the command\n"
        "  WHEN    interrogate | clear | power-down | upload | set-time | get-time   every such command\n"
        "          upload#N  only the N-th such command (here the N-th upload), counting from 1\n"
        "          #N        only the N-th command received, counting from 1\n"
        "          any       every command\n"
        "  e.g. --fault truncate:upload:40   --fault silence:interrogate   --fault crc:#2   --fault nak:upload#2\n");
}

std::optional<Fault> parseFault(const QString& text, QString& error)
{
    // Splitting gives at least one part even for an empty text, so parts[0] can be read before the
    // size is checked.
    const QStringList parts = text.split(QLatin1Char(':'));
    Fault fault;
    const auto kind =
        std::find_if(kKinds.begin(), kKinds.end(), [&](const auto& k) { return parts[0] == QLatin1String(k.first); });
    if (kind == kKinds.end() || parts.size() < 2 || parts.size() > 4) {
        error = QStringLiteral("bad fault \"%1\"").arg(text);
        return std::nullopt;
    }
    fault.kind = kind->second;
    // Set before the optional OFFSET is read, so a given number replaces it.
    if (fault.kind == FaultKind::Slow)
        fault.offset = 1;

    // "upload#2" gives the name "upload" and the number 2; "#2" gives an empty name.
    const QString when = parts[1].section(QLatin1Char('#'), 0, 0);
    if (parts[1].contains(QLatin1Char('#'))) {
        bool ok = false;
        // Takes everything after the first #, so "upload#2#3" fails as a number. Zero is refused
        // because counting starts at 1.
        fault.ordinal = parts[1].section(QLatin1Char('#'), 1).toULongLong(&ok);
        if (!ok || *fault.ordinal == 0) {
            error = QStringLiteral("bad command number in fault \"%1\"").arg(text);
            return std::nullopt;
        }
    }
    // With no name or "any" the command stays unset and matches every code, so "any#3" means the
    // same as "#3".
    if (!when.isEmpty() && when != QLatin1String("any")) {
        const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                          [&](const auto& c) { return when == QLatin1String(c.first); });
        if (command == kCommands.end()) {
            error = QStringLiteral("unknown command \"%1\" in fault \"%2\"").arg(when, text);
            return std::nullopt;
        }
        fault.command = static_cast<uint8_t>(command->second);
    }
    // Stays true when both numbers are left out. An empty field is not a number, so giving MS
    // requires giving OFFSET too.
    bool ok = true;
    if (parts.size() > 2)
        fault.offset = parts[2].toULongLong(&ok);
    // The check of ok keeps a good MS from overwriting the failure of a bad OFFSET.
    if (ok && parts.size() > 3)
        fault.gap = std::chrono::milliseconds(parts[3].toInt(&ok));
    if (!ok) {
        error = QStringLiteral("bad number in fault \"%1\"").arg(text);
        return std::nullopt;
    }
    return fault;
}

namespace
{

bool applies(const Fault& fault, const CommandCount& command)
{
    if (fault.command && *fault.command != command.code)
        return false;
    // After one interrogate and two uploads, the last command has ordinal 3 and ordinalOfCode 2,
    // so both "#3" and "upload#2" match it.
    return !fault.ordinal || *fault.ordinal == (fault.command ? command.ordinalOfCode : command.ordinal);
}

} // namespace

bool refusedByFault(const std::vector<Fault>& faults, const CommandCount& command)
{
    return std::any_of(faults.begin(), faults.end(),
                       [&](const Fault& fault) { return fault.kind == FaultKind::Nak && applies(fault, command); });
}

bool scanAfter(const std::vector<Fault>& faults, const CommandCount& command)
{
    return std::any_of(faults.begin(), faults.end(),
                       [&](const Fault& fault) { return fault.kind == FaultKind::Scan && applies(fault, command); });
}

Emission applyFaults(const std::vector<Fault>& faults, const CommandCount& command, std::vector<uint8_t> answer)
{
    Emission emission{std::move(answer)};
    auto& bytes = emission.bytes;
    // Faults act in list order, each on the bytes the previous ones left: truncate before crc
    // inverts the last byte kept, while crc before truncate may have its change cut off.
    for (const Fault& fault : faults) {
        if (!applies(fault, command))
            continue;
        switch (fault.kind) {
        case FaultKind::Crc:
            // An earlier silence or truncate may have left no last byte to invert.
            if (!bytes.empty())
                bytes.back() ^= 0xFF;
            break;
        case FaultKind::Truncate:
            // The minimum keeps an offset beyond the end from padding the answer with zeros.
            bytes.resize(std::min(bytes.size(), fault.offset));
            break;
        case FaultKind::Nak:  // refusedByFault() made the answer a NAK already
        case FaultKind::Scan: // changes the memory, not the answer
            break;
        case FaultKind::Silence:
            bytes.clear();
            break;
        case FaultKind::Garbage: {
            // An offset past the end puts the junk after the last byte.
            const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), fault.offset));
            bytes.insert(at, kGarbage.begin(), kGarbage.end());
            break;
        }
        case FaultKind::Slow:
            // An emission holds one pause, so the last matching slow fault wins. The position is
            // not adjusted when a later fault cuts or lengthens the answer.
            emission.gapAt = fault.offset;
            emission.gap = fault.gap;
            break;
        }
    }
    return emission;
}
