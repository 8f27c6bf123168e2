/*
 * Copies a barcode table and its download history into an SQLite file, and puts such a file's rows
 * back in place of the table's. The dataset layer does the copying; the commands here time it, ask
 * and report. A restore opens the backup and counts the table first, then passes the removal, the
 * rows and the history through one batch that ends in a single commit.
 */
#include "BackupCommands.h"

#include "Confirm.h"
#include "CountRows.h"
#include "RowsText.h"

#include "dataset/Alias.h"
#include "dataset/Backup.h"
#include "dataset/DatabaseError.h"
#include "dataset/RowAppender.h"
#include "dataset/Sql.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

int backupCommand(const QString& alias, const QString& tableFile, const QString& file, QTextStream& out)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 rows = dataset::backupTable(alias, tableFile, scanlet::barcodeFields(), file,
                                             {QString::fromLatin1(scanlet::historyTable)});
    // The clock counts milliseconds, so 2340 is printed as 2.34 s.
    out << "Backed up " << rowsText(rows) << " of " << dataset::tableLocation(dataset::findAlias(alias), tableFile)
        << " to " << QDir::toNativeSeparators(file) << " in "
        << QString::number(double(clock.elapsed()) / 1000.0, 'f', 2)
        << " s; the copy passed SQLite's integrity check. scanlet-db restore " << QDir::toNativeSeparators(file)
        << " brings it back.\n";
    return 0;
}

int restoreCommand(const QString& alias, const QString& tableFile, const QString& file, bool yes, QTextStream& out,
                   QTextStream& err)
{
    // The backup is checked, and the table found, before anyone is asked anything.
    dataset::BackupFile backup(file, dataset::sqlTableName(tableFile), scanlet::barcodeFields());
    const dataset::AliasDefinition definition = dataset::findAlias(alias);
    const QString table = dataset::tableLocation(definition, tableFile);
    // Counted before the batch empties the table: the question and the closing report both name
    // this number.
    const qint64 before = countRows(definition, tableFile);
    dataset::RowAppender appender(alias, tableFile);
    if (!yes) {
        if (!confirmed("Replace the " + rowsText(before) + " of " + table + " with the " + rowsText(backup.rowCount()) +
                           " of " + QDir::toNativeSeparators(file) + "?",
                       out)) {
            out << "Nothing was changed.\n";
            return 1;
        }
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // Keep lets a barcode that was scanned several times come back as several rows.
    dataset::RowAppender::Batch batch(appender, scanlet::barcodeFields(), dataset::RowAppender::Duplicates::Keep);
    batch.removeAllRows();
    QStringList row;
    while (backup.next(row))
        batch.add(row);
    // Only a DatabaseError from the history is caught: it goes to err, the commit below still runs
    // and the status stays 0. Any other exception leaves before the commit.
    try {
        scanlet::restoreHistory(batch, backup, dataset::sqlTableName(tableFile), QFileInfo(file).absoluteFilePath(),
                                started);
    } catch (const dataset::DatabaseError& error) {
        err << "scanlet-db: the download history was not restored (the rows are restored all the same): "
            << error.message() << "\n";
    }
    const dataset::RowAppender::Result result = batch.commit();
    out << "Restored " << rowsText(result.added) << " from " << QDir::toNativeSeparators(file) << " into " << table
        << "; they replace the " << rowsText(before) << " it held.\n";
    return 0;
}
