#include "app/TMainForm.h"

#include "app/CommandGuard.h"
#include "dataset/Table.h"
#include "scanlet/BarcodeTable.h"
#include "scanner/ScannerText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int32_t kIdentityMax = 9;
constexpr int32_t kPacketMax = 100;
constexpr int32_t kTimeStampTextMax = 29;
constexpr int32_t kSymbologyNameMax = 39;
constexpr int32_t kShortestUsablePacket = 6; // code byte, symbology, four time-stamp bytes
constexpr unsigned kHighestSymbologyCode = 15;
constexpr std::size_t kTimeStampBytes = 4;

// The largest packet the packet buffer admits holds this many barcode characters.
constexpr std::size_t kLongestBarcode = kPacketMax - kShortestUsablePacket;

// Appends printf-style to a fixed line buffer; the text is cut at the buffer's end, never past it.
template <std::size_t N, typename... Args>
void appendFormatted(std::array<char, N>& line, const char* format, Args... args)
{
    const std::size_t used = std::strlen(line.data());
    std::snprintf(line.data() + used, N - used, format, args...);
}

unsigned lowByte(int32_t value)
{
    return static_cast<unsigned>(value) & 0xFFu;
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
        version += scannerText(std::span(identity).first(kIdentityMax));
    else
        version += "Error!";
    logLine(version);
    logReason(scannerReason(lastResponse < 0));

    std::array<char, kPacketMax> packet{};
    std::array<char, kTimeStampBytes> timeStamp{};
    std::array<char, kLongestBarcode + 1> barcode{};
    std::array<char, 32> timeStampText{};
    std::array<char, 40> symbologyName{};
    for (int32_t index = 0; index < barcodeCount; ++index) {
        packet.fill(0);
        lastResponse = m_scanner.packet(packet.data(), index, kPacketMax);
        const int32_t length = lastResponse;
        // A barcode the library could not hand over is lost to this run: say which and why.
        if (const QString reason = scannerReason(length < 0); !reason.isEmpty())
            logReason(QString("Barcode %1: %2").arg(index).arg(reason));
        // Too short to hold a barcode, or longer than the buffer could have taken: unusable.
        if (length < kShortestUsablePacket || length > kPacketMax)
            continue;
        const auto packetLength = static_cast<std::size_t>(length);

        const unsigned code =
            std::min(static_cast<unsigned>(static_cast<unsigned char>(packet[1])), kHighestSymbologyCode);
        std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(packetLength - kTimeStampBytes), kTimeStampBytes,
                    timeStamp.begin());
        barcode.fill(0);
        std::copy_n(packet.begin() + 2, packetLength - kShortestUsablePacket, barcode.begin());

        // Cleared first, so a failing call leaves an empty field, not the previous barcode's text.
        timeStampText.fill(0);
        m_scanner.timeStampText(timeStamp.data(), timeStampText.data(), kTimeStampTextMax);
        symbologyName.fill(0);
        m_scanner.symbologyName(static_cast<int32_t>(code), symbologyName.data(), kSymbologyNameMax);

        targetOutput->Insert();
        try {
            targetOutput->FieldByName(scanlet::barcodeNumberField) = scannerText(barcode);
            targetOutput->FieldByName(scanlet::barcodeTypeField) = scannerText(symbologyName);
            targetOutput->FieldByName(scanlet::timestampField) = scannerText(timeStampText);
            targetOutput->Post();
        } catch (...) {
            // A refused row must not stay pending, to be posted by whatever the table does next.
            targetOutput->Cancel();
            throw;
        }
        setStatusPanel(kProgressPanel, QString("%1%").arg(qint64{index + 1} * 100 / barcodeCount));
        m_command->keepPainting();
    }
}
