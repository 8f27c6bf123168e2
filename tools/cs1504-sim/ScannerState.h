// What the virtual scanner holds: its barcodes, clock, identity and the counters a test reads.
#pragma once

#include "csp2/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SimBarcode {
    uint8_t symbology = 2;
    QDateTime stamp;
    std::string data; // raw bytes
};

struct SimCounters {
    uint64_t commands = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t erases = 0;
    uint64_t clockSets = 0;
    uint64_t powerDowns = 0;
    uint64_t naks = 0;
};

class ScannerState
{
  public:
    csp2::DeviceId deviceId{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60};
    csp2::SoftwareVersion softwareVersion{'S', 'I', 'M', '0', '1', '.', '0', '0'};
    uint8_t protocol = 1;
    uint8_t status = 0;
    SimCounters counters;

    const std::vector<SimBarcode>& barcodes() const { return m_barcodes; }
    void eraseBarcodes();
    // A barcode read now, as the trigger adds one.
    void scan(const SimBarcode& barcode);

    QDateTime clock() const;
    void setClock(const QDateTime& time);

    // One barcode a line: "SYMBOLOGY YYYY-MM-DDTHH:MM:SS DATA"; '#' lines and blank lines are
    // skipped; DATA is the rest of the line, with \xHH and \\ escapes. Throws scanlet::Error.
    void loadMemory(const QString& path);
    void generate(int count, uint32_t seed, int digits);
    // Written to a temporary file and renamed over path, so a reader never sees half of it.
    // Throws scanlet::Error.
    void writeState(const QString& path) const;

    static QString formatBarcode(const SimBarcode& barcode);
    static bool parseBarcode(const QString& line, SimBarcode& barcode);

  private:
    std::vector<SimBarcode> m_barcodes;
    // The state file's barcode lines, rendered once for each change of the memory: rendering
    // them all again before every answer made a large memory slow to answer any command.
    mutable std::optional<QByteArray> m_barcodeLines;
    qint64 m_clockOffsetMs = 0; // milliseconds from the host's local time
};
