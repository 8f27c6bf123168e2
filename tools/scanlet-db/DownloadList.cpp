/*
 * Turns each record that scanlet::downloadsSince returns into one line of text, with its times in
 * local time and a dash for some fields that may be empty. sinceOption parses the moment that
 * listDownloads takes as its limit.
 */
#include "DownloadList.h"

#include "scanlet/DownloadHistory.h"

namespace
{

QString localTime(const QString& stored)
{
    // A text that is no ISO time is shown as it is stored, so an empty one stays empty.
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") : stored;
}

QString orNone(const QString& text)
{
    return text.isEmpty() ? QString("-") : text;
}

} // namespace

QDateTime sinceOption(const QString& text)
{
    // The date alone is tried first: "2024-05-01" becomes local midnight, while
    // "2024-05-01T08:30:00" does not match and goes on to the longer pattern.
    const QDate day = QDate::fromString(text, "yyyy-MM-dd");
    if (day.isValid())
        return day.startOfDay();
    return QDateTime::fromString(text, "yyyy-MM-ddTHH:mm:ss");
}

int listDownloads(const QString& alias, const QString& tableFile, const QDateTime& since, QTextStream& out)
{
    const QList<QStringList> records = scanlet::downloadsSince(alias, tableFile, since);
    if (records.isEmpty()) {
        out << (since.isValid() ? "No download is on record since " + since.toString("yyyy-MM-dd HH:mm:ss") + ".\n"
                                : QString("No download is on record.\n"));
        return 0;
    }
    for (const QStringList& r : records) {
        // id, started, ended, program, user_name, host, port, device_path, device_id,
        // software_version, barcodes_read, rows_added, rows_skipped, first_key, last_key,
        // erased_at, erase_result
        const QString keys = r[14].isEmpty() ? QString() : QString(" (keys %1-%2)").arg(r[13], r[14]);
        const QString erase =
            r[15].isEmpty() ? QString("not erased") : QString("erase at %1: %2").arg(localTime(r[15]), r[16]);
        // The end shows its time alone: section(' ', 1) of "2024-05-01 08:30:00" is "08:30:00".
        out << "#" << r[0] << " " << localTime(r[1]) << " to " << localTime(r[2]).section(' ', 1) << " " << r[3]
            << " by " << r[4] << "@" << r[5] << ", " << orNone(r[6]) << " (" << orNone(r[7]) << "), scanner "
            << orNone(r[8]) << " " << orNone(r[9]) << ": read " << r[10] << ", added " << r[11] << keys << ", left out "
            << r[12] << "; " << erase << "\n";
    }
    return 0;
}
