#include "app/TMainForm.h"

#include "app/CommandGuard.h"
#include "csp2/Packet.h"
#include "dataset/RowAppender.h"
#include "dataset/Table.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"
#include "scanlet/ScannerText.h"
#include "scanner/DuplicatesChoice.h"
#include "ui_TMainForm.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

constexpr int32_t kIdentityMax = 9;
constexpr int32_t kPacketMax = 100;
constexpr int32_t kTimeStampTextMax = 29;
constexpr int32_t kSymbologyNameMax = 39;
constexpr unsigned kHighestSymbologyCode = 15;

// The largest packet the packet buffer admits holds this many barcode characters.
constexpr std::size_t kLongestBarcode = kPacketMax - csp2::kShortestPacket;

// Appends printf-style to a fixed line buffer; the text is cut at the buffer's end, never past it.
template <std::size_t N, typename... Args>
void appendFormatted(std::array<char, N>& line, const char* format, Args... args)
{
    const std::size_t used = std::strlen(line.data());
    std::snprintf(line.data() + used, N - used, format, args...);
}

// Ends a batch of posts with every row of it on disk.
void syncBatch(dataset::Table& table)
{
    table.deferSync(false);
    table.syncToDisk();
}

QString count(int n, const char* one, const char* many)
{
    return QString("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// What became of the scanner's barcodes, for the line that ends an extraction.
struct TMainForm::ExtractionTally {
    int read = 0;
    int stored = 0;
    int already = 0;   // the same number, type and time stamp were in the table before this run
    int empty = 0;     // packets too short to hold a barcode
    int unusable = 0;  // packets the library could not hand over whole, each logged above
    bool skip = false; // those already in the table were left out
    QString failure;   // why the run ended before the last barcode
    scanlet::DownloadRecord record;
    QVariant firstKey, lastKey; // of the rows stored

    void noteKey(const QVariant& key)
    {
        if (firstKey.isNull() || key.toLongLong() < firstKey.toLongLong())
            firstKey = key;
        if (lastKey.isNull() || key.toLongLong() > lastKey.toLongLong())
            lastKey = key;
    }

    QString line() const
    {
        QString text = QString("Stored %1 of %2; %3 already in the table")
                           .arg(stored)
                           .arg(read)
                           .arg(count(already, "was", "were"));
        if (skip && already > 0)
            text += " and left out";
        if (empty > 0)
            text += "; " + count(empty, "packet", "packets") + " held no barcode";
        if (unusable > 0)
            text += "; " + count(unusable, "barcode", "barcodes") + " could not be read (see above)";
        if (!failure.isEmpty())
            text += "; " + failure;
        return text;
    }
};

namespace
{

unsigned lowByte(int32_t value)
{
    return static_cast<unsigned>(value) & 0xFFu;
}

// Why a barcode gets no row, so that the count logged and the rows stored can be reconciled:
// its index, and its length or the library's result and reason.
QString skippedBarcode(int32_t index, int32_t length, const QString& libraryReason)
{
    const QString lead = QString("Barcode %1 skipped").arg(index);
    if (length < 0)
        return lead + QString(" (result %1): ").arg(length) +
               (libraryReason.isEmpty() ? QString("the library could not hand it over") : libraryReason);
    return lead +
           QString(": a packet of %1 bytes, a barcode of %2 characters, is longer than the %3-byte packet buffer")
               .arg(length)
               .arg(length - static_cast<int32_t>(csp2::kShortestPacket))
               .arg(kPacketMax);
}

} // namespace

// Beside Exit in the File menu, checked when Extract leaves out what the table holds.
void TMainForm::buildDuplicatesChoice()
{
    m_skipDuplicates = new QAction("Skip Barcodes Already in the Table", this);
    m_skipDuplicates->setObjectName("SkipDuplicates1");
    m_skipDuplicates->setCheckable(true);
    m_skipDuplicates->setChecked(DuplicatesChoice::skip());
    m_ui->File1->insertAction(m_ui->Exit1, m_skipDuplicates);
    m_ui->File1->insertSeparator(m_ui->Exit1);
    connect(m_skipDuplicates, &QAction::toggled, this, [this](bool skip) {
        try {
            DuplicatesChoice::setSkip(skip);
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()));
        }
    });
}

void TMainForm::btnUploadClick()
{
    if (!portOpen) {
        logLine("Cannot Upload - No Open Port");
        return;
    }
    logLine("Attempting UpLoad");
    m_command->waitStarts();
    const QDateTime started = QDateTime::currentDateTimeUtc();

    lastResponse = m_scanner.upload();
    std::snprintf(messageText.data(), messageText.size(), "Upload Response %d", lastResponse);
    logLine(QString::fromLatin1(messageText.data()));
    if (lastResponse == Csp2ErrCancelled || m_command->cancelRequested()) {
        logReason("Cancelled: nothing was stored and nothing was erased");
        return;
    }
    if (lastResponse < 0) {
        logReason(scannerReason(true));
        return;
    }
    const int32_t barcodeCount = lastResponse;

    std::array<char, 32> identity{};
    std::array<char, 400> line{};

    lastResponse = m_scanner.deviceId(identity.data(), kIdentityMax);
    std::snprintf(line.data(), line.size(), "Device ID = ");
    QString deviceId;
    if (lastResponse > 0) {
        // A count above the max passed is not believed: only bytes within the max are shown.
        const int32_t shown = std::min(lastResponse, kIdentityMax);
        for (int32_t i = 0; i < shown; ++i)
            appendFormatted(line, "%2X ", static_cast<unsigned>(static_cast<unsigned char>(identity[i])));
        deviceId = QString::fromLatin1(QByteArray(identity.data(), shown).toHex(' ').toUpper());
    } else {
        appendFormatted(line, "%s", "Error!");
    }
    logLine(QString::fromLatin1(line.data()));
    logReason(scannerReason(lastResponse < 0));

    lastResponse = m_scanner.protocol();
    std::snprintf(line.data(), line.size(), "Protocol = %2X", lowByte(lastResponse));
    logLine(QString::fromLatin1(line.data()));

    lastResponse = m_scanner.systemStatus();
    std::snprintf(line.data(), line.size(), "System Status = %2X", lowByte(lastResponse));
    logLine(QString::fromLatin1(line.data()));

    identity.fill(0); // a short version must not show the device ID's leftover bytes
    lastResponse = m_scanner.softwareVersion(identity.data(), kIdentityMax);
    QString version = "SW Version = ";
    const QString softwareVersion =
        lastResponse > 0 ? scanlet::scannerText(std::span(identity).first(kIdentityMax)) : "";
    version += lastResponse > 0 ? softwareVersion : QString("Error!");
    logLine(version);
    logReason(scannerReason(lastResponse < 0));

    // The run's rows wait for the disk once, when it ends, however it ends: until then they are
    // still in the scanner too, which nothing has erased.
    ExtractionTally tally;
    tally.read = barcodeCount;
    tally.skip = m_skipDuplicates->isChecked();
    tally.record.started = started;
    tally.record.program = "scanlet";
    tally.record.port = portName(portIndex);
    tally.record.deviceId = deviceId;
    tally.record.softwareVersion = softwareVersion;
    tally.record.barcodesRead = barcodeCount;
    targetOutput->deferSync(true);
    try {
        postPackets(barcodeCount, tally);
    } catch (const std::exception& e) {
        if (tally.failure.isEmpty())
            tally.failure = QString("the run ended there: %1").arg(QString::fromUtf8(e.what()));
        logReason(tally.line());
        try {
            syncBatch(*targetOutput);
        } catch (...) { // the first failure is the one to show; the erase syncs again first
        }
        throw;
    }
    syncBatch(*targetOutput);
    logReason(tally.line());
}

void TMainForm::postPackets(int32_t barcodeCount, ExtractionTally& tally)
{
    // Rows the table held before this run are found by the rule of scanlet-cli's --duplicates
    // skip. Skip looks each up through its index before the row is posted; keep adds every row
    // and counts them in one pass at the end, so that the table takes no index it would have to
    // keep up at every row: a row is one the table held before when it holds more of it than
    // this run posted.
    dataset::RowAppender table(scanlet::aliasName, scanlet::tableFile);
    const std::unique_ptr<dataset::RowAppender::Lookup> heldBefore = table.lookup(scanlet::barcodeFields(), tally.skip);
    const bool wasEmpty = targetOutput->isEmpty();
    QList<QStringList> posted;
    const auto countAlready = [&] {
        if (tally.skip || posted.isEmpty() || wasEmpty)
            return;
        const QHash<QStringList, int> held = heldBefore->heldAmong(posted);
        QHash<QStringList, int> postedNow;
        for (const QStringList& row : std::as_const(posted))
            ++postedNow[row];
        for (const QStringList& row : std::as_const(posted))
            if (held.value(row) > postedNow.value(row))
                ++tally.already;
    };
    try {
        postEach(barcodeCount, tally, *heldBefore, posted);
    } catch (...) {
        try {
            countAlready();
        } catch (...) { // the first failure is the one to say
        }
        recordExtraction(table, tally);
        throw;
    }
    countAlready();
    recordExtraction(table, tally);
}

// Each row was posted in a transaction of its own, so the run is on record once it ends, in one
// transaction that the last sync takes to disk with the rows. A history that cannot be written
// leaves the rows stored and says so.
void TMainForm::recordExtraction(dataset::RowAppender& table, const ExtractionTally& tally)
{
    m_lastExtraction = QVariant();
    const dataset::RowAppender::Result added{tally.stored, tally.skip ? tally.already : 0, tally.firstKey,
                                             tally.lastKey};
    try {
        m_lastExtraction = scanlet::recordDownload(table, tally.record, added);
    } catch (const std::exception& e) {
        logReason("The download history was not written (the barcodes are stored all the same): " +
                  QString::fromUtf8(e.what()));
    }
}

void TMainForm::postEach(int32_t barcodeCount, ExtractionTally& tally, dataset::RowAppender::Lookup& heldBefore,
                         QList<QStringList>& posted)
{
    QSet<QStringList> postedNow;
    QElapsedTimer sinceShown;
    std::array<char, kPacketMax> packet{};
    std::array<char, kLongestBarcode + 1> barcode{};
    std::array<char, 32> timeStampText{};
    std::array<char, 40> symbologyName{};
    for (int32_t index = 0; index < barcodeCount; ++index) {
        packet.fill(0);
        lastResponse = m_scanner.packet(packet.data(), index, kPacketMax);
        const int32_t length = lastResponse;
        // Refused by the library, too short to hold a barcode, or longer than the buffer could
        // have taken: unusable, and lost to this run. The log says which and why.
        const auto fields = csp2::slicePacket(packet, length);
        if (!fields && length >= 0 && static_cast<std::size_t>(length) < csp2::kShortestPacket) {
            ++tally.empty; // holds no barcode: nothing is lost
            continue;
        }
        if (!fields) {
            ++tally.unusable;
            logReason(skippedBarcode(index, length, scannerReason(length < 0)));
            continue;
        }

        const unsigned code = std::min<unsigned>(fields->symbology, kHighestSymbologyCode);
        barcode.fill(0);
        std::copy(fields->barcode.begin(), fields->barcode.end(), barcode.begin());

        // Cleared first, so a failing call leaves an empty field, not the previous barcode's text.
        timeStampText.fill(0);
        m_scanner.timeStampText(fields->timeStamp.data(), timeStampText.data(), kTimeStampTextMax);
        symbologyName.fill(0);
        m_scanner.symbologyName(static_cast<int32_t>(code), symbologyName.data(), kSymbologyNameMax);

        const QStringList row{scanlet::scannerText(barcode), scanlet::scannerText(symbologyName),
                              scanlet::scannerText(timeStampText)};
        // A row this run posted is not one the table held before it.
        if (tally.skip && !postedNow.contains(row) && heldBefore.holds(row)) {
            ++tally.already;
            continue;
        }
        targetOutput->Insert();
        try {
            targetOutput->FieldByName(scanlet::barcodeNumberField) = row[0];
            targetOutput->FieldByName(scanlet::barcodeTypeField) = row[1];
            targetOutput->FieldByName(scanlet::timestampField) = row[2];
            targetOutput->Post();
        } catch (const std::exception& e) {
            // A refused row must not stay pending, to be posted by whatever the table does next.
            targetOutput->Cancel();
            tally.failure = QString("the table refused barcode %1, and the run ended there: %2")
                                .arg(index)
                                .arg(QString::fromUtf8(e.what()));
            throw;
        }
        ++tally.stored;
        tally.noteKey(targetOutput->currentKey());
        posted << row;
        if (tally.skip)
            postedNow.insert(row);
        // The panel is written about as often as the window paints, not for every row.
        if (!sinceShown.isValid() || sinceShown.elapsed() >= 30 || index + 1 == barcodeCount) {
            setStatusPanel(kProgressPanel, QString("%1 of %2").arg(index + 1).arg(barcodeCount));
            sinceShown.start();
        }
        m_command->keepPainting();
    }
}
