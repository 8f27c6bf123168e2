// The history of downloads: one row for each extraction, in the table downloads that lives
// beside the barcode table (in its file on SQLite, its schema on PostgreSQL), written in the
// same transaction as the rows the extraction adds.
#pragma once

#include "scanlet/BarcodeTable.h"

#include "dataset/Alias.h"
#include "dataset/Backup.h"
#include "dataset/RowAppender.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace scanlet
{

inline constexpr auto historyTable = "downloads";

// The history's table file name beside a barcode table's: "output.db#downloads".
inline QString historyTableFile(const QString& barcodeTableFile = tableFile)
{
    return dataset::databaseFileName(barcodeTableFile) + QLatin1Char('#') + QLatin1String(historyTable);
}

// The history's fields, in the table's order after its key id.
QStringList historyFields();

// What one extraction says about itself; what it added comes from its batch.
struct DownloadRecord {
    QDateTime started;
    QString program; // "scanlet", "scanlet-cli download", "scanlet-cli watch", "scanlet-db import"
    QString port;    // COMn, or what the rows came from (an imported file)
    QString devicePath;
    QString deviceId;
    QString softwareVersion;
    qint64 barcodesRead = 0;
};

// Creates the history table in db unless it is there. Throws DatabaseError.
void createHistoryTable(const QSqlDatabase& db);

// Writes record, ended now and with what the batch added and left out, in the batch's
// transaction (creating the history table the first time). Returns the record's key. Throws
// DatabaseError, after which the batch's rows still commit.
QVariant recordDownload(dataset::RowAppender::Batch& batch, const DownloadRecord& record);

// Writes record, ended now and with what added says, in a transaction of its own on table's
// connection: for a host that posted its rows one by one, each in its own transaction. Returns
// the record's key. Throws DatabaseError.
QVariant recordDownload(dataset::RowAppender& table, const DownloadRecord& record,
                        const dataset::RowAppender::Result& added);

// Notes on the download whose record is key whether the scanner was erased afterwards: when,
// and the erase's result. Throws DatabaseError.
void recordErase(dataset::RowAppender& table, const QVariant& key, const QString& result);

// Within a restore's batch, before it commits: the history becomes the backup's (none when the
// backup holds none), each record's key range following its rows to the keys the restore gave
// them (in the order of the backup's table backupTable), and the restore is recorded as a download of
// its own. Throws DatabaseError, after which the batch's rows still commit.
void restoreHistory(dataset::RowAppender::Batch& batch, const dataset::BackupFile& backup, const QString& backupTable,
                    const QString& backupPath, const QDateTime& started);

// The records since a moment (an invalid one: all), oldest first, each holding the values of
// id and historyFields() as text. Empty when the history table does not exist yet. Throws
// DatabaseError.
QList<QStringList> downloadsSince(const QString& alias, const QString& barcodeTableFile, const QDateTime& since);

// A time as the history stores it: UTC, YYYY-MM-DDTHH:MM:SSZ, which sorts as it runs.
QString historyTime(const QDateTime& time);

} // namespace scanlet
