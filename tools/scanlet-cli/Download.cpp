/*
 * Reads the scanner's barcodes, stores them in a table, a CSV file or both, and erases the scanner
 * only after a second read matches the first. download() runs the steps in a fixed order: check
 * the CSV path, open the table, read, store, write the CSV file, then read again, erase and prove
 * the scanner empty. The caller's DownloadReport is filled along the way, so after a throw it
 * still shows how far the run got. Database errors on opening the table or storing the rows end
 * the run as a Failure, while errors in the download history cost a message only.
 */
#include "Download.h"

#include "Csv.h"
#include "DurableFile.h"
#include "Failure.h"
#include "ScannerFacts.h"
#include "Watch.h"

#include "csp2/Context.h"
#include "csp2/Packet.h"
#include "csp2/Records.h"
#include "dataset/DatabaseError.h"
#include "dataset/TableFiles.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"
#include "scanlet/ScannerText.h"
#include "scanlet/StopSignals.h"

#include <cstdio>

namespace
{

// Rethrows with more said, and a status of the step (0 keeps the failure's own).
[[noreturn]] void failAt(const Failure& failure, int status, const QString& more)
{
    // With status 0 a failure of the second read, the erase or the CSV write gets more text but
    // still exits with the status of the step that raised it.
    throw Failure(status ? status : failure.status(), failure.message() + QStringLiteral(". ") + more);
}

// The count is that of the rows read, not of those added, so rows left out as duplicates are in it
// too. With both an alias and a CSV file, the two places are joined by "and".
QString storedSoFar(const DownloadRequest& request, const DownloadReport& report)
{
    QStringList where;
    if (!request.alias.isEmpty())
        where << QStringLiteral("the table of the alias \"%1\"").arg(request.alias);
    if (!request.csvFile.isEmpty())
        where << request.csvFile;
    return QStringLiteral("The %1 barcodes read stay stored in %2; a later download with --duplicates skip leaves "
                          "them out of the table")
        .arg(report.memory ? report.memory->rows.size() : 0)
        .arg(where.join(QStringLiteral(" and ")));
}

// Standard error keeps these notes apart from CSV data that the command may be writing to standard
// output.
void say(const QString& line)
{
    std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(line));
}

// A PostgreSQL server that restarts under a download that skips is waited for this many times,
// a second apart: the rows go in again, and those its commit may have stored are left out.
constexpr int kStoreAttempts = 10;

// The rows and the download's record, in one transaction; a history this user may not write
// costs the record only.
void storeOnce(dataset::RowAppender& table, const DownloadRequest& request, const scanlet::DownloadRecord& record,
               DownloadReport& report)
{
    // Cleared on every attempt: a key left from an attempt whose commit failed could name a record
    // that was not stored, and noteErase() would then try to update it.
    report.historyKey.clear();
    report.historyNote.clear();
    dataset::RowAppender::Batch batch(table, scanlet::barcodeFields(), request.duplicates);
    for (const QStringList& row : report.memory->rows)
        batch.add(row);
    batch.finish();
    // The record is written after the rows but before the commit, so both become permanent
    // together. Catching the error here lets the commit below still run, which is why a failing
    // history does not cost the barcodes.
    try {
        report.historyKey = scanlet::recordDownload(batch, record);
    } catch (const dataset::DatabaseError& error) {
        report.historyNote = QStringLiteral("the download history was not written (the barcodes are stored all the "
                                            "same): %1")
                                 .arg(error.message());
        say(report.historyNote);
    }
    report.stored = batch.commit();
}

// Only a lost connection under Skip is tried again. A commit whose answer got lost may have stored
// the rows: Skip leaves those out the second time, whereas Keep would append them twice. The tenth
// failed attempt throws, so there are at most nine pauses.
void store(dataset::RowAppender& table, const DownloadRequest& request, const scanlet::DownloadRecord& record,
           DownloadReport& report)
{
    for (int attempt = 1;; ++attempt) {
        try {
            storeOnce(table, request, record, report);
            return;
        } catch (const dataset::DatabaseError& error) {
            if (request.duplicates != dataset::RowAppender::Duplicates::Skip || attempt == kStoreAttempts ||
                !table.connectionLost())
                throw;
            say(QStringLiteral("the connection to the table was lost while storing the barcodes (%1); trying again "
                               "in a second, leaving out what is already there")
                    .arg(error.message()));
        }
        pauseUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        // A stop requested by the end of the pause is honoured here, before the rows go in again.
        stopPoint("storing the barcodes again: nothing was erased");
    }
}

// The erase's outcome on the download's record; the erase stands whether or not that works.
void noteErase(dataset::RowAppender* table, const DownloadReport& report, const QString& result)
{
    // A CSV-only download has no table, and an invalid key means that the record was not written:
    // in both cases there is nothing to update.
    if (!table || !report.historyKey.isValid())
        return;
    // download() also calls this while it handles a Failure. A database error that got out of here
    // would replace that Failure, and the exit status would no longer tell what stopped the erase.
    try {
        scanlet::recordErase(*table, report.historyKey, result);
    } catch (const dataset::DatabaseError& error) {
        say(QStringLiteral("the erase was not recorded in the download history: %1").arg(error.message()));
    }
}

// Steps 2 and 3 of download(), once the barcodes are stored.
void eraseStored(const Library& lib, const DownloadRequest& request, DownloadReport& report)
{
    // Holds a value here, because download() fills it with the first read before it calls this.
    const ScannerMemory& memory = *report.memory;
    // 2. The scanner still holds exactly what was stored: nothing was scanned meanwhile.
    stopPoint("the second read: the barcodes are stored, nothing was erased");
    ScannerMemory again;
    try {
        // The status passed here replaces the failure's own kind: a packet too short, for
        // instance, ends with kMemoryChanged and not kBadAnswer.
        again = readScanner(lib, kMemoryChanged);
    } catch (const Failure& failure) {
        failAt(failure, 0,
               QStringLiteral("The second read, which proves what to erase, failed: nothing was erased. ") +
                   storedSoFar(request, report));
    }
    // The packets themselves are compared, not just their number: five packets then and six now
    // stop the erase, and so do five and five with one of them different. The device ID catches
    // another scanner put on the port between the two reads.
    if (again.deviceId != memory.deviceId || again.packets != memory.packets)
        throw Failure(kMemoryChanged,
                      QStringLiteral("the scanner's memory changed after it was read (%1 barcodes then, %2 now): "
                                     "nothing was erased. %3")
                          .arg(memory.packets.size())
                          .arg(again.packets.size())
                          .arg(storedSoFar(request, report)));

    // 3. The erase, acknowledged; then the scanner shows no barcode.
    stopPoint("the erase: the barcodes are stored, nothing was erased");
    // When this call fails, the command may still have reached the scanner, so the message claims
    // neither outcome and report.erased stays false.
    try {
        check(lib.eraseMemory(), "erase", kEraseFailure);
    } catch (const Failure& failure) {
        failAt(failure, 0,
               QStringLiteral("The scanner may or may not have erased its memory. ") + storedSoFar(request, report));
    }
    // Only 0 proves the erase. A result of 3 means that three barcodes are still there, a negative
    // one that the scanner could not be read; both end with kEraseUnproved, each with its own
    // message.
    const int32_t left = lib.upload();
    if (left != 0)
        throw Failure(kEraseUnproved,
                      left < 0
                          ? QStringLiteral("the erase was acknowledged, but the scanner cannot be read to prove it "
                                           "empty (%1): %2. %3")
                                .arg(left)
                                .arg(QString::fromUtf8(csp2LastErrorText()), storedSoFar(request, report))
                          : QStringLiteral("the erase was acknowledged, but the scanner still holds %1 barcodes. %2")
                                .arg(left)
                                .arg(storedSoFar(request, report)));
    report.erased = true;
}

} // namespace

// The text completes "stopped by a signal before ...", so callers name the next step and add what
// has or has not been done by then. It is read as Latin-1, so keep it to plain ASCII.
void stopPoint(const char* before)
{
    if (scanlet::StopSignals::requested())
        throw Failure(kStopped, QStringLiteral("stopped by a signal before %1").arg(QLatin1String(before)));
}

ScannerMemory readScanner(const Library& lib, int status)
{
    ScannerMemory memory;
    // A fault has two forms. For a short packet, result is the packet's length in bytes and index
    // says which barcode it was; otherwise result is what the library call named in fault->call
    // returned, and check() deals with it.
    if (const auto fault = scanlet::readScannerMemory(lib, memory)) {
        if (fault->shortPacket)
            throw Failure(status ? status : kBadAnswer,
                          QStringLiteral("barcode %1 is a packet of %2 bytes, too short to hold a barcode")
                              .arg(fault->index)
                              .arg(fault->result));
        check(fault->result, fault->call, status);
    }
    return memory;
}

QString invalidStampsNote(const ScannerMemory& memory)
{
    if (memory.invalidStamps == 0)
        return {};
    return QStringLiteral("%1 of the %2 barcodes have no valid time stamp (the scanner's clock was wrong when they "
                          "were scanned): each is kept, its time stamp marked \"invalid\" before what the scanner "
                          "sent. Set the clock with set-time now.")
        .arg(memory.invalidStamps)
        .arg(memory.rows.size());
}

// The header row comes first whatever rows holds, so an empty scanner gives a CSV of one line and
// not an empty file.
QByteArray csvOf(const QList<QStringList>& rows, bool spreadsheetSafe)
{
    const csv::Formulas formulas = spreadsheetSafe ? csv::Formulas::Neutralise : csv::Formulas::Keep;
    QByteArray csv = csvRow(scanlet::barcodeFields(), formulas);
    for (const QStringList& row : rows)
        csv += csvRow(row, formulas);
    return csv;
}

void download(const Library& lib, const DownloadRequest& request, DownloadReport& report)
{
    const QString nothingErased = request.erase ? QStringLiteral("Nothing was erased.") : QString();
    // The CSV file never lands on a table: the one of --into, nor the window's.
    if (!request.csvFile.isEmpty()) {
        // Done before the scanner is read, so a refused path costs no upload and leaves nothing
        // stored.
        try {
            dataset::refuseOutputOntoTable(
                request.csvFile, request.alias.isEmpty() ? QString::fromLatin1(scanlet::aliasName) : request.alias,
                QString::fromLatin1(scanlet::tableFile));
        } catch (const dataset::DatabaseError& error) {
            throw Failure(kCsvFailure, error.message() + QLatin1Char(' ') + nothingErased);
        }
    }
    // The table is opened before the scanner is read: a missing one fails before anything else.
    std::optional<dataset::RowAppender> table;
    if (!request.alias.isEmpty()) {
        try {
            table.emplace(request.alias, QString::fromLatin1(scanlet::tableFile));
            table->onReconnected(
                [](const QString& note) { std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(note)); });
        } catch (const dataset::DatabaseError& error) {
            throw Failure(kTableFailure, error.message() + QLatin1Char(' ') + nothingErased);
        }
    }

    // 1. Read, then store: the rows committed and on disk, the CSV file complete and in place.
    scanlet::DownloadRecord record;
    // Taken before the read and in UTC, so neither a long upload nor the local time zone shifts
    // it.
    record.started = QDateTime::currentDateTimeUtc();
    record.program = request.program;
    record.port = request.port;
    record.devicePath = QString::fromStdString(csp2::library().portPath());
    // No status is given, so a failure keeps its own kind, unlike in the second read.
    report.memory = readScanner(lib);
    const ScannerMemory& memory = *report.memory;
    record.deviceId = memory.deviceId;
    record.softwareVersion = memory.softwareVersion;
    record.barcodesRead = memory.rows.size();
    stopPoint("storing the barcodes: nothing was stored or erased");
    if (table) {
        try {
            store(*table, request, record, report);
        } catch (const dataset::DatabaseError& error) {
            throw Failure(kTableFailure, error.message() + QLatin1Char(' ') + nothingErased);
        }
    }
    // Comes after the table's commit: if the file cannot be written, the table keeps its rows, and
    // the throw ends the run before the erase.
    if (!request.csvFile.isEmpty()) {
        try {
            writeDurably(request.csvFile, csvOf(memory.rows, request.spreadsheetSafe));
        } catch (const Failure& failure) {
            failAt(failure, 0, nothingErased);
        }
    }
    if (!request.erase)
        return;
    // Whatever Failure stops the erase, a signal's included, goes into the download's record with
    // its status and message. It is then rethrown unchanged, so the caller sees the status of the
    // step that failed.
    try {
        eraseStored(lib, request, report);
    } catch (const Failure& failure) {
        noteErase(table ? &*table : nullptr, report,
                  QStringLiteral("not erased (exit status %1): %2").arg(failure.status()).arg(failure.message()));
        throw;
    }
    noteErase(table ? &*table : nullptr, report, QStringLiteral("erased: the scanner then held 0 barcodes"));
}
