#include "app/TMainForm.h"

#include "app/CommandGuard.h"
#include "csp2/Packet.h"
#include "dataset/Table.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/ScannerText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    if (static_cast<std::size_t>(length) < csp2::kShortestPacket)
        return lead + QString(": a packet of %1 bytes is too short to hold a barcode").arg(length);
    return lead +
           QString(": a packet of %1 bytes, a barcode of %2 characters, is longer than the %3-byte packet buffer")
               .arg(length)
               .arg(length - static_cast<int32_t>(csp2::kShortestPacket))
               .arg(kPacketMax);
}

} // namespace

void TMainForm::btnUploadClick()
{
    if (!portOpen) {
        logLine("Cannot Upload - No Open Port");
        return;
    }
    logLine("Attempting UpLoad");
    m_command->waitStarts();

    lastResponse = m_scanner.upload();
    std::snprintf(messageText.data(), messageText.size(), "Upload Response %d", lastResponse);
    logLine(QString::fromLatin1(messageText.data()));
    if (lastResponse < 0) {
        logReason(scannerReason(true));
        return;
    }
    const int32_t barcodeCount = lastResponse;

    std::array<char, 32> identity{};
    std::array<char, 400> line{};

    lastResponse = m_scanner.deviceId(identity.data(), kIdentityMax);
    std::snprintf(line.data(), line.size(), "Device ID = ");
    if (lastResponse > 0) {
        // A count above the max passed is not believed: only bytes within the max are shown.
        const int32_t shown = std::min(lastResponse, kIdentityMax);
        for (int32_t i = 0; i < shown; ++i)
            appendFormatted(line, "%2X ", static_cast<unsigned>(static_cast<unsigned char>(identity[i])));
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
    if (lastResponse > 0)
        version += scanlet::scannerText(std::span(identity).first(kIdentityMax));
    else
        version += "Error!";
    logLine(version);
    logReason(scannerReason(lastResponse < 0));

    // The run's rows wait for the disk once, when it ends, however it ends: until then they are
    // still in the scanner too, which nothing has erased.
    targetOutput->deferSync(true);
    try {
        postPackets(barcodeCount);
    } catch (...) {
        try {
            syncBatch(*targetOutput);
        } catch (...) { // the first failure is the one to show; the erase syncs again first
        }
        throw;
    }
    syncBatch(*targetOutput);
}

void TMainForm::postPackets(int32_t barcodeCount)
{
    std::array<char, kPacketMax> packet{};
    std::array<char, kLongestBarcode + 1> barcode{};
    std::array<char, 32> timeStampText{};
    std::array<char, 40> symbologyName{};
    qint64 shownPercent = -1;
    for (int32_t index = 0; index < barcodeCount; ++index) {
        packet.fill(0);
        lastResponse = m_scanner.packet(packet.data(), index, kPacketMax);
        const int32_t length = lastResponse;
        // Refused by the library, too short to hold a barcode, or longer than the buffer could
        // have taken: unusable, and lost to this run. The log says which and why.
        const auto fields = csp2::slicePacket(packet, length);
        if (!fields) {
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

        targetOutput->Insert();
        try {
            targetOutput->FieldByName(scanlet::barcodeNumberField) = scanlet::scannerText(barcode);
            targetOutput->FieldByName(scanlet::barcodeTypeField) = scanlet::scannerText(symbologyName);
            targetOutput->FieldByName(scanlet::timestampField) = scanlet::scannerText(timeStampText);
            targetOutput->Post();
        } catch (...) {
            // A refused row must not stay pending, to be posted by whatever the table does next.
            targetOutput->Cancel();
            throw;
        }
        // The text changes every few dozen rows of a big download, and is only built when it does.
        if (const qint64 percent = qint64{index + 1} * 100 / barcodeCount; percent != shownPercent) {
            setStatusPanel(kProgressPanel, QString("%1%").arg(percent));
            shownPercent = percent;
        }
        m_command->keepPainting();
    }
}
