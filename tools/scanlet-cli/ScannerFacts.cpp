/*
 * Reads a scanner's identity and state through the bound entry points, and turns its clock bytes
 * into Qt times and text. Each library result passes through check(), so readScannerFacts()
 * returns a full set of facts or throws.
 */
#include "ScannerFacts.h"

#include "Failure.h"

#include <algorithm>
#include <array>

QString readDeviceId(const Library& lib, int status, char separator)
{
    std::array<char, csp2::wire::kDeviceIdSize> id{};
    const int32_t length = check(lib.deviceId(id.data(), static_cast<int32_t>(id.size())), "device ID", status);
    // The reported length is capped at the buffer's size, so a larger value cannot make the copy
    // read past id.
    const QByteArray bytes(id.data(), std::min<int32_t>(length, static_cast<int32_t>(id.size())));
    return QString::fromLatin1(bytes.toHex(separator).toUpper());
}

ScannerFacts readScannerFacts(const Library& lib)
{
    ScannerFacts facts;
    facts.barcodes = check(lib.upload(), "upload");
    facts.deviceId = readDeviceId(lib, 0, ' ');
    facts.protocol = check(lib.protocol(), "protocol");
    facts.systemStatus = check(lib.systemStatus(), "system status");
    char buffer[32] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends the string.
    check(lib.softwareVersion(buffer, sizeof buffer - 1), "software version");
    facts.softwareVersion = QString::fromLatin1(buffer);
    return facts;
}

QDateTime clockTime(const csp2::ClockBytes& bytes)
{
    const csp2::DateTimeFields f = csp2::fromClockBytes(bytes);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hours, f.minutes, f.seconds));
}

QString clockFieldsText(const csp2::ClockBytes& bytes)
{
    return QString::fromStdString(csp2::formatTimeStamp(csp2::fromClockBytes(bytes)))
        .replace(QLatin1Char(' '), QLatin1Char('T'));
}

QString clockText(const csp2::ClockBytes& bytes)
{
    if (csp2::validDateTime(csp2::fromClockBytes(bytes)))
        return clockFieldsText(bytes);
    return clockFieldsText(bytes) + QStringLiteral(" (not a valid time)");
}
