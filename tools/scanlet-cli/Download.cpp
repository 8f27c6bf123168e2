#include "Download.h"

#include "Csv.h"
#include "DurableFile.h"
#include "Failure.h"
#include "ScannerFacts.h"

#include "csp2/Packet.h"
#include "csp2/Records.h"
#include "dataset/DatabaseError.h"
#include "dataset/TableFiles.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/ScannerText.h"
#include "scanlet/StopSignals.h"

#include <array>
#include <cstdio>

namespace
{

// Rethrows with more said, and a status of the step (0 keeps the failure's own).
[[noreturn]] void failAt(const Failure& failure, int status, const QString& more)
{
    throw Failure(status ? status : failure.status(), failure.message() + QStringLiteral(". ") + more);
}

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

} // namespace

void stopPoint(const char* before)
{
    if (scanlet::StopSignals::requested())
        throw Failure(kStopped, QStringLiteral("stopped by a signal before %1").arg(QLatin1String(before)));
}

ScannerMemory readScanner(const Library& lib, int status)
{
    ScannerMemory memory;
    const int32_t count = check(lib.upload(), "upload", status);
    memory.deviceId = readDeviceId(lib, status);
    std::array<char, 256> packet{};
    for (int32_t i = 0; i < count; ++i) {
        packet.fill(0);
        const int32_t length =
            check(lib.packet(packet.data(), i, static_cast<int32_t>(packet.size())), "barcode packet", status);
        const auto fields = csp2::slicePacket(packet, length);
        if (!fields)
            throw Failure(
                status ? status : kBadAnswer,
                QStringLiteral("barcode %1 is a packet of %2 bytes, too short to hold a barcode").arg(i).arg(length));
        std::array<char, 32> stamp{};
        std::array<char, 40> name{};
        lib.timeStampText(fields->timeStamp.data(), stamp.data(), static_cast<int32_t>(stamp.size() - 1));
        lib.symbologyName(fields->symbology, name.data(), static_cast<int32_t>(name.size() - 1));
        memory.packets.emplace_back(packet.data(), length);
        const QString stampText = scanlet::scannerText(stamp);
        if (stampText.startsWith(QLatin1String(csp2::kInvalidStampMark.data(), csp2::kInvalidStampMark.size())))
            ++memory.invalidStamps;
        memory.rows << QStringList{scanlet::scannerText(fields->barcode), scanlet::scannerText(name), stampText};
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
    report.memory = readScanner(lib);
    const ScannerMemory& memory = *report.memory;
    stopPoint("storing the barcodes: nothing was stored or erased");
    if (table) {
        try {
            report.stored = table->append(scanlet::barcodeFields(), memory.rows, request.duplicates);
        } catch (const dataset::DatabaseError& error) {
            throw Failure(kTableFailure, error.message() + QLatin1Char(' ') + nothingErased);
        }
    }
    if (!request.csvFile.isEmpty()) {
        try {
            writeDurably(request.csvFile, csvOf(memory.rows, request.spreadsheetSafe));
        } catch (const Failure& failure) {
            failAt(failure, 0, nothingErased);
        }
    }
    if (!request.erase)
        return;

    // 2. The scanner still holds exactly what was stored: nothing was scanned meanwhile.
    stopPoint("the second read: the barcodes are stored, nothing was erased");
    ScannerMemory again;
    try {
        again = readScanner(lib, kMemoryChanged);
    } catch (const Failure& failure) {
        failAt(failure, 0,
               QStringLiteral("The second read, which proves what to erase, failed: nothing was erased. ") +
                   storedSoFar(request, report));
    }
    if (again.deviceId != memory.deviceId || again.packets != memory.packets)
        throw Failure(kMemoryChanged,
                      QStringLiteral("the scanner's memory changed after it was read (%1 barcodes then, %2 now): "
                                     "nothing was erased. %3")
                          .arg(memory.packets.size())
                          .arg(again.packets.size())
                          .arg(storedSoFar(request, report)));

    // 3. The erase, acknowledged; then the scanner shows no barcode.
    stopPoint("the erase: the barcodes are stored, nothing was erased");
    try {
        check(lib.eraseMemory(), "erase", kEraseFailure);
    } catch (const Failure& failure) {
        failAt(failure, 0,
               QStringLiteral("The scanner may or may not have erased its memory. ") + storedSoFar(request, report));
    }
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
