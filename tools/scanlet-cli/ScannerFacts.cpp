#include "ScannerFacts.h"

#include "Failure.h"

#include <QStringList>

namespace
{

QString hexBytes(const char* bytes, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

} // namespace

ScannerFacts readScannerFacts(const Library& lib)
{
    ScannerFacts facts;
    facts.barcodes = check(lib.upload(), "upload");
    char buffer[32] = {};
    const int32_t idLength = check(lib.deviceId(buffer, 9), "device ID");
    facts.deviceId = hexBytes(buffer, idLength);
    facts.protocol = check(lib.protocol(), "protocol");
    facts.systemStatus = check(lib.systemStatus(), "system status");
    check(lib.softwareVersion(buffer, sizeof buffer - 1), "software version");
    facts.softwareVersion = QString::fromLatin1(buffer);
    return facts;
}

QDateTime clockTime(const csp2::ClockBytes& bytes)
{
    const csp2::DateTimeFields f = csp2::fromClockBytes(bytes);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hours, f.minutes, f.seconds));
}

QString clockText(const csp2::ClockBytes& bytes)
{
    if (const QDateTime clock = clockTime(bytes); clock.isValid())
        return clock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const csp2::DateTimeFields f = csp2::fromClockBytes(bytes);
    return QStringLiteral("%1-%2-%3T%4:%5:%6 (not a valid time)")
        .arg(f.year)
        .arg(f.month)
        .arg(f.day)
        .arg(f.hours)
        .arg(f.minutes)
        .arg(f.seconds);
}
