/*
 * Builds, fills, restores and reads the history table, with kColumns as the single list from which
 * the CREATE, INSERT and SELECT statements take their columns. Both recordDownload overloads and
 * restoreHistory write through a writeBeside callback, which hands them the connection to use, and
 * these paths call createHistoryTable before touching the table. The key recordDownload returns is
 * what recordErase later needs to find the row. Reading takes a connection of its own and creates
 * nothing. Times are stored as text from historyTime, so SQL compares and sorts them as strings.
 */
#include "scanlet/DownloadHistory.h"

#include "dataset/Sql.h"

#include <QSqlQuery>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace scanlet
{

namespace
{

// The name goes into SQL unquoted, so it must be a plain identifier; number chooses an integer
// column over TEXT.
struct Column {
    const char* name;
    bool number;
};

// The order is a contract: insertRecord binds its values by position, and callers of
// downloadsSince receive the fields in this order after the id. A column added here needs a value
// at the same place in insertRecord.
constexpr Column kColumns[] = {
    {"started", false},      {"ended", false},     {"program", false},
    {"user_name", false},    {"host", false},      {"port", false},
    {"device_path", false},  {"device_id", false}, {"software_version", false},
    {"barcodes_read", true}, {"rows_added", true}, {"rows_skipped", true},
    {"first_key", true},     {"last_key", true},   {"erased_at", false},
    {"erase_result", false},
};

// Takes the effective user of the process, not the environment, so a run under sudo is recorded as
// root. A user without a passwd entry is recorded by number, such as "1000".
QString userName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

QString historyName()
{
    return QString::fromLatin1(historyTable);
}

} // namespace

QStringList historyFields()
{
    QStringList names;
    for (const Column& column : kColumns)
        names << QString::fromLatin1(column.name);
    return names;
}

// Qt::ISODate drops fractions of a second: 10:30:15.8 at UTC+2 is stored with the time 08:30:15Z.
// Equal width and a single zone are what let text comparison follow time.
QString historyTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// A table that already exists is left as it is, so a column added to kColumns does not reach it
// through this function.
void createHistoryTable(const QSqlDatabase& db)
{
    if (dataset::tableExists(db, historyName()))
        return;
    // Two first downloads at once must not both create it; the one that waited finds it made.
    dataset::holdTableTurn(db, historyName(), QStringLiteral("Cannot wait to create the table downloads"));
    if (dataset::tableExists(db, historyName()))
        return;
    const bool postgres = dataset::isPostgres(db);
    QStringList columns{postgres ? QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                 : QStringLiteral("id INTEGER PRIMARY KEY")};
    // PostgreSQL's INTEGER has 32 bits, too few for the BIGINT ids and the 64-bit counts; SQLite's
    // INTEGER holds 64 bits.
    for (const Column& column : kColumns)
        columns << QString::fromLatin1(column.name) + QLatin1Char(' ') +
                       (column.number ? QLatin1String(postgres ? "BIGINT" : "INTEGER") : QLatin1String("TEXT"));
    dataset::execute(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(historyName(), columns.join(QStringLiteral(", "))),
                     {}, QStringLiteral("Cannot create the table downloads that records each download"));
}

namespace
{

QVariant insertRecord(const QSqlDatabase& db, const DownloadRecord& record, const dataset::RowAppender::Result& added)
{
    createHistoryTable(db);
    // One value for each entry of kColumns, in its order. The last two are typed nulls for
    // erased_at and erase_result, which stay null until recordErase fills them.
    const QVariantList values{historyTime(record.started),
                              historyTime(QDateTime::currentDateTimeUtc()),
                              record.program,
                              userName(),
                              QSysInfo::machineHostName(),
                              record.port,
                              record.devicePath,
                              record.deviceId,
                              record.softwareVersion,
                              record.barcodesRead,
                              qlonglong{added.added},
                              qlonglong{added.skipped},
                              added.firstKey,
                              added.lastKey,
                              QVariant(QMetaType::fromType<QString>()),
                              QVariant(QMetaType::fromType<QString>())};
    const QStringList fields = historyFields();
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                            .arg(historyName(), fields.join(QStringLiteral(", ")),
                                 QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                                 dataset::isPostgres(db) ? QStringLiteral(" RETURNING id") : QString());
    QSqlQuery insert =
        dataset::execute(db, sql, values, QStringLiteral("Cannot record the download in the table downloads"));
    // PostgreSQL hands the new id back as the row of RETURNING id; on SQLite the driver's last
    // insert id is the row's id.
    return dataset::isPostgres(db) && insert.next() ? insert.value(0) : insert.lastInsertId();
}

} // namespace

QVariant recordDownload(dataset::RowAppender::Batch& batch, const DownloadRecord& record)
{
    QVariant key;
    // The batch's result is read inside the callback, so the counts and key range are those at the
    // moment the record is written.
    batch.writeBeside([&](const QSqlDatabase& db) { key = insertRecord(db, record, batch.result()); });
    return key;
}

QVariant recordDownload(dataset::RowAppender& table, const DownloadRecord& record,
                        const dataset::RowAppender::Result& added)
{
    QVariant key;
    table.writeBeside([&](const QSqlDatabase& db) { key = insertRecord(db, record, added); });
    return key;
}

// key must be one that recordDownload returned for this table: an id that matches no row updates
// nothing and is no SQL error. A second call for the same key replaces the earlier time and
// result.
void recordErase(dataset::RowAppender& table, const QVariant& key, const QString& result)
{
    table.writeBeside([&](const QSqlDatabase& db) {
        dataset::execute(
            db, QStringLiteral("UPDATE %1 SET erased_at = ?, erase_result = ? WHERE id = ?").arg(historyName()),
            {historyTime(QDateTime::currentDateTimeUtc()), result, key},
            QStringLiteral("Cannot record the erase in the table downloads"));
    });
}

void restoreHistory(dataset::RowAppender::Batch& batch, const dataset::BackupFile& backup, const QString& backupTable,
                    const QString& backupPath, const QDateTime& started)
{
    // Taken before anything is written, because the new key ranges below are counted from this
    // result's firstKey.
    const dataset::RowAppender::Result restored = batch.finish();
    batch.writeBeside([&](const QSqlDatabase& db) {
        createHistoryTable(db);
        dataset::execute(db, QStringLiteral("DELETE FROM %1").arg(historyName()), {},
                         QStringLiteral("Cannot replace the records of the table downloads"));
        // The backup is queried as SQLite, through sqlite_master and rowid, whichever database is
        // being restored. Without a history in it the callback ends here with the table emptied,
        // and the restore itself is still recorded below.
        if (!backup
                 .read(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {historyName()})
                 .next())
            return;
        const QStringList fields = historyFields();
        QSqlQuery records = backup.read(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(fields.join(QStringLiteral(", ")), historyName()));
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(historyName(), fields.join(QStringLiteral(", ")),
                                        QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        // Looked up by name: if either column is renamed in kColumns, indexOf gives -1 here and
        // the indexing below goes out of range.
        const qsizetype first = fields.indexOf(QStringLiteral("first_key"));
        const qsizetype last = fields.indexOf(QStringLiteral("last_key"));
        // The restore adds the backup's rows in their order: a row's new key is firstKey and its
        // place among them, so a range keeps exactly the rows it had.
        const auto placeBefore = [&](const QVariant& key) {
            QSqlQuery count = backup.read(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE rowid < ?").arg(dataset::quoteIdentifier(backupTable)),
                {key});
            return count.next() ? count.value(0).toLongLong() : 0;
        };
        while (records.next()) {
            QVariantList values;
            for (int i = 0; i < fields.size(); ++i)
                values << records.value(i);
            // A range can be moved only when the record has both ends and the restore has a first
            // key to count from; otherwise both ends become null.
            if (!values[first].isNull() && !values[last].isNull() && !restored.firstKey.isNull()) {
                const qlonglong from = placeBefore(values[first]);
                // Counting the rows below last + 1 includes the last row itself. With backup keys
                // 5, 6 and 9, a record of 6 to 9 gives from = 1 and to = 3 - 1 = 2, so with
                // firstKey 101 it becomes 102 to 103. A record of 7 to 8, whose rows are gone,
                // gives from = 2 and to = 1, and its range becomes null.
                const qlonglong to = placeBefore(values[last].toLongLong() + 1) - 1;
                values[first] = from <= to ? QVariant(restored.firstKey.toLongLong() + from) : QVariant();
                values[last] = from <= to ? QVariant(restored.firstKey.toLongLong() + to) : QVariant();
            } else {
                values[first] = values[last] = QVariant();
            }
            // The old id is not carried over: records get new ids in the order of their old ones,
            // so a key returned before the restore no longer identifies its record.
            dataset::execute(db, insert, values, QStringLiteral("Cannot restore the records of the table downloads"));
        }
    });
    // Recorded after the callback, since the DELETE in it would remove an earlier record. The
    // device fields stay empty, as no scanner took part.
    DownloadRecord record;
    record.started = started;
    record.program = QStringLiteral("scanlet-db restore");
    record.port = backupPath;
    record.barcodesRead = restored.added;
    recordDownload(batch, record);
}

QList<QStringList> downloadsSince(const QString& alias, const QString& barcodeTableFile, const QDateTime& since)
{
    static constexpr auto connectionName = "scanlet.download-history";
    QSqlDatabase db = dataset::openConnection(alias, barcodeTableFile, QString::fromLatin1(connectionName));
    QList<QStringList> records;
    try {
        if (dataset::tableExists(db, historyName())) {
            const QStringList fields = historyFields();
            // Both sides of the comparison are whole seconds, so a download started earlier within
            // the same second as since is included. The id settles the order of records that
            // started in the same second.
            QSqlQuery query =
                dataset::execute(db,
                                 QStringLiteral("SELECT id, %1 FROM %2 WHERE started >= ? ORDER BY started, id")
                                     .arg(fields.join(QStringLiteral(", ")), historyName()),
                                 {since.isValid() ? historyTime(since) : QStringLiteral("")},
                                 QStringLiteral("Cannot read the table downloads"));
            while (query.next()) {
                QStringList record;
                // The id comes before the fields, hence <=: 16 fields give 17 texts. A null, such
                // as erased_at before an erase, becomes an empty text.
                for (int i = 0; i <= fields.size(); ++i)
                    record << query.value(i).toString();
                records << record;
            }
        }
    } catch (...) {
        // The query was declared inside the try block, so it is already destroyed when the
        // connection is closed, here as on the normal path.
        dataset::closeConnection(db, QString::fromLatin1(connectionName));
        throw;
    }
    dataset::closeConnection(db, QString::fromLatin1(connectionName));
    return records;
}

} // namespace scanlet
