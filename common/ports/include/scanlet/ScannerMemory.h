#pragma once

#include "csp2/Binding.h"
#include "csp2/Packet.h"
#include "csp2/Records.h"
#include "scanlet/ScannerText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace scanlet
{

// What the scanner holds, as one upload read it. The window's erase and scanlet-cli's --erase
// prove with it that the barcodes are stored, so both read the scanner the same way.
struct ScannerMemory {
    QString deviceId; // 16 hex digits
    QString softwareVersion;
    std::vector<QByteArray> packets; // each exactly as the library handed it over
    QList<QStringList> rows;         // "Barcode number", "Barcode type", "Timestamp" as the extraction stores them
    int invalidStamps = 0;           // rows whose time stamp holds no real time, stored marked "invalid ..."
};

// Where a read stopped: a call that failed (result negative, the library's reason beside it),
// or a packet too short to hold a barcode (result its length).
struct ScannerReadFault {
    const char* call = "";
    int32_t result = 0;
    int32_t index = -1; // the barcode, for a packet
    bool shortPacket = false;
};

// Uploads and reads every packet into memory; a fault leaves memory partly filled.
inline std::optional<ScannerReadFault> readScannerMemory(const csp2::EntryPoints& lib, ScannerMemory& memory)
{
    memory = {};
    const int32_t count = lib.upload();
    if (count < 0)
        return ScannerReadFault{"upload", count};
    std::array<char, csp2::wire::kDeviceIdSize> id{};
    const int32_t idLength = lib.deviceId(id.data(), static_cast<int32_t>(id.size()));
    if (idLength < 0)
        return ScannerReadFault{"device ID", idLength};
    memory.deviceId =
        QString::fromLatin1(QByteArray(id.data(), std::min<int32_t>(idLength, id.size())).toHex().toUpper());
    std::array<char, 32> version{};
    if (lib.softwareVersion(version.data(), static_cast<int32_t>(version.size() - 1)) > 0)
        memory.softwareVersion = QString::fromLatin1(version.data());
    std::array<char, 256> packet{};
    for (int32_t i = 0; i < count; ++i) {
        packet.fill(0);
        const int32_t length = lib.packet(packet.data(), i, static_cast<int32_t>(packet.size()));
        if (length < 0)
            return ScannerReadFault{"barcode packet", length, i};
        const auto fields = csp2::slicePacket(packet, length);
        if (!fields)
            return ScannerReadFault{"barcode packet", length, i, true};
        std::array<char, 32> stamp{};
        std::array<char, 40> name{};
        lib.timeStampText(fields->timeStamp.data(), stamp.data(), static_cast<int32_t>(stamp.size() - 1));
        lib.symbologyName(fields->symbology, name.data(), static_cast<int32_t>(name.size() - 1));
        memory.packets.emplace_back(packet.data(), length);
        const QString stampText = scannerText(stamp);
        if (stampText.startsWith(QLatin1String(csp2::kInvalidStampMark.data(), csp2::kInvalidStampMark.size())))
            ++memory.invalidStamps;
        memory.rows << QStringList{scannerText(fields->barcode), scannerText(name), stampText};
    }
    return std::nullopt;
}

} // namespace scanlet
