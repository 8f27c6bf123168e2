/*
 * Imports one file in a single pass: rows come from an ImportSource one at a time, go into a batch
 * of the table's appender, and the batch is committed at the end. The history record goes into the
 * same batch, so it has to be written after the last row, when the count is known, and before the
 * commit. A dry run takes the same path but asks the batch for its result instead of committing
 * it.
 */
#include "Import.h"

#include "ImportSource.h"
#include "Progress.h"
#include "RowsText.h"

#include "csv/CsvEncoder.h"
#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

namespace
{

constexpr int sampleRows = 5;

bool isParadoxTable(const QString& path)
{
    // suffix() is what follows the last dot, so "output.DB" and "x.csv.db" count as Paradox
    // tables, while "-" or a name without a dot goes to the CSV reader.
    return QFileInfo(path).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
}

// An import is a download of its own in the history, written with its rows; a history this
// user may not write costs the record only.
void recordImport(dataset::RowAppender::Batch& batch, const QString& file, const QDateTime& started, qint64 read,
                  QTextStream& err)
{
    scanlet::DownloadRecord record;
    record.started = started;
    record.program = QStringLiteral("scanlet-db import");
    // The file's path takes the place of a port, so the downloads command prints it after the
    // host.
    record.port = QFileInfo(file).absoluteFilePath();
    record.barcodesRead = read;
    try {
        scanlet::recordDownload(batch, record);
    } catch (const dataset::DatabaseError& error) {
        err << "scanlet-db: the download history was not written (the rows are imported all the same): "
            << error.message() << "\n";
    }
}

} // namespace

int importFile(const ImportRequest& request, QTextStream& out, QTextStream& err)
{
    QElapsedTimer clock;
    clock.start();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The file is checked before the table is touched: a file that is not one fails first.
    const std::unique_ptr<ImportSource> source =
        isParadoxTable(request.file) ? openParadoxTable(request.file) : openCsvFile(request.file, request.columns);
    const QString table = dataset::tableLocation(dataset::findAlias(request.alias), request.tableFile);
    dataset::RowAppender appender(request.alias, request.tableFile);
    dataset::RowAppender::Batch batch(appender, scanlet::barcodeFields(), request.duplicates);

    Progress progress(err, ::isatty(STDERR_FILENO), QStringLiteral("Importing %1").arg(request.file));
    QList<QStringList> sample;
    QStringList row;
    qint64 read = 0;
    while (source->next(row)) {
        ++read;
        // add() is called for each row, but only a row for which it returns true can enter the
        // sample, which stops growing at five.
        if (batch.add(row) && sample.size() < sampleRows)
            sample << row;
        progress.update(read, source->done());
    }
    if (!request.dryRun)
        recordImport(batch, request.file, started, read, err);
    const dataset::RowAppender::Result result = request.dryRun ? batch.result() : batch.commit();
    // Cleared before the report, because out and err may be the same terminal.
    progress.clear();

    const QString seconds = QString::number(double(clock.elapsed()) / 1000.0, 'f', 2);
    out << "Read " << rowsText(read) << " from " << QDir::toNativeSeparators(request.file) << " (" << source->kind()
        << ") in " << seconds << " s.\n";
    for (const QString& note : source->notes())
        out << note << "\n";
    const QString leftOut = result.skipped
                                ? QStringLiteral("; %1 left out as already in the table or earlier in the file")
                                      .arg(rowsText(result.skipped))
                                : QString();
    if (!request.dryRun) {
        out << "Added " << rowsText(result.added) << " to " << table << leftOut << ".\n";
        return 0;
    }
    out << "Dry run: it would add " << rowsText(result.added) << " to " << table << leftOut
        << "; nothing was changed.\n";
    // With 3 rows added the sample holds all 3 and the second wording is used; with 8 it holds 5,
    // and the first wording says that there are more.
    if (!sample.isEmpty())
        out << (sample.size() < result.added ? "The first rows it would add:\n" : "The rows it would add:\n");
    // chopped(2) takes the last two bytes off the encoded record, as the line gets its own newline
    // here.
    for (const QStringList& values : sample)
        out << "  " << QString::fromUtf8(csv::record(values, csv::Quoting::WhenNeeded).chopped(2)) << "\n";
    return 0;
}
