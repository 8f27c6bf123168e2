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
