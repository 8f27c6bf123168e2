/*
 * Turns a table's download history into entries for a list, walking the records from the last to
 * the first.
 */
#include "browse/DownloadChoices.h"

#include "scanlet/DownloadHistory.h"

#include <QDateTime>
#include <QStringList>

QList<DownloadChoice> recentDownloads(const QString& alias, const QString& tableFile, int limit)
{
    // A record is a plain list of texts, so a field is found by its place here; this list must
    // keep the records' order, the id first.
    const QStringList fields = QStringList{"id"} + scanlet::historyFields();
    const auto at = [&fields](const QStringList& record, const char* field) {
        return record.value(fields.indexOf(QLatin1String(field)));
    };
    const QList<QStringList> records = scanlet::downloadsSince(alias, tableFile, QDateTime());
    QList<DownloadChoice> choices;
    // The limit counts choices, not records: with a limit of 2 and a last record without keys, the
    // two before it are still taken.
    for (auto record = records.crbegin(); record != records.crend() && choices.size() < limit; ++record) {
        bool firstOk = false;
        bool lastOk = false;
        const qint64 first = at(*record, "first_key").toLongLong(&firstOk);
        const qint64 last = at(*record, "last_key").toLongLong(&lastOk);
        if (!firstOk || !lastOk)
            continue; // it added no rows
        const QString started =
            QDateTime::fromString(at(*record, "started"), Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
        const QString added = at(*record, "rows_added");
        QStringList parts{started, at(*record, "program")};
        if (const QString port = at(*record, "port"); !port.isEmpty())
            parts << port;
        parts << (added == "1" ? QString("1 row added") : added + " rows added");
        choices << DownloadChoice{at(*record, "id"), parts.join(", "), {first, last}};
    }
    return choices;
}
