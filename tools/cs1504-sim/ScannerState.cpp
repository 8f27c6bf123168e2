/*
 * Keeps the scanner's memory and clock, and converts barcodes to and from lines of text.
 * parseBarcode and formatBarcode share one line form, with unescape and escape as inverses for the
 * data bytes. loadMemory, generate, scan and eraseBarcodes each change m_barcodes and drop the
 * rendered m_barcodeLines, which writeState rebuilds when missing. A new method that changes the
 * barcodes must drop them too, or the state file goes on showing the old list.
 */
#include "ScannerState.h"

#include "scanlet/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{

constexpr const char* kTimeFormat = "yyyy-MM-ddTHH:mm:ss";

// Turns \x41 into the byte 0x41 and a double backslash into one. Any other backslash, a lone one
// at the end included, sets ok to false, and the text returned is then only the part before it.
std::string unescape(const QString& text, bool& ok)
{
    const QByteArray latin = text.toLatin1();
    std::string out;
    ok = true;
    for (qsizetype i = 0; i < latin.size(); ++i) {
        const char c = latin[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Skips the second backslash, so that it cannot start an escape of its own: \\x41 gives a
        // backslash and then the plain text x41.
        if (i + 1 < latin.size() && latin[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (i + 3 < latin.size() && latin[i + 1] == 'x') {
            bool hex = false;
            const int value = latin.mid(i + 2, 2).toInt(&hex, 16);
            if (!hex) {
                ok = false;
                return out;
            }
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            ok = false;
            return out;
        }
    }
    return out;
}

QString escape(const std::string& data)
{
    QString out;
    // Read as unsigned char, so that bytes from 0x80 up compare as above 0x7E and become, say,
    // \xe9; as signed values they would be negative.
    for (unsigned char c : data) {
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c < 0x20 || c > 0x7E)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(static_cast<char>(c));
    }
    return out;
}

} // namespace

QDateTime ScannerState::clock() const
{
    return QDateTime::currentDateTime().addMSecs(m_clockOffsetMs);
}

void ScannerState::setClock(const QDateTime& time)
{
    // Only the distance from the host's clock is kept, so the simulated time runs on by itself:
    // set to 10:00:00 when the host reads 09:59:30, the offset is 30000 ms, and a minute later
    // clock gives 10:01:00.
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(time);
}

QString ScannerState::formatBarcode(const SimBarcode& barcode)
{
    return QStringLiteral("%1 %2 %3")
        .arg(barcode.symbology)
        .arg(barcode.stamp.toString(QLatin1String(kTimeFormat)), escape(barcode.data));
}

bool ScannerState::parseBarcode(const QString& line, SimBarcode& barcode)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3}) (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)(?: (.*))?$"));
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    const int symbology = match.captured(1).toInt();
    const QDateTime stamp = QDateTime::fromString(match.captured(2), QLatin1String(kTimeFormat));
    bool ok = false;
    std::string data = unescape(match.captured(3), ok);
    // The pattern lets through symbologies up to 999, so the range is checked before the cast to a
    // byte. The data limit counts bytes after unescaping, so \x0D takes up one. barcode is
    // untouched on failure.
    if (symbology > 255 || !stamp.isValid() || !ok ||
        data.size() > csp2::wire::kRecordMaxLen - csp2::wire::kRecordMinLen)
        return false;
    barcode = {static_cast<uint8_t>(symbology), stamp, std::move(data)};
    return true;
}

void ScannerState::loadMemory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        scanlet::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        QString line = QString::fromLatin1(file.readLine());
        // Cuts only the line ending, as spaces at the end belong to DATA.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        SimBarcode barcode;
        if (!parseBarcode(line, barcode))
            scanlet::fail(QStringLiteral("%1:%2: expected \"SYMBOLOGY YYYY-MM-DDTHH:MM:SS DATA\", found \"%3\"")
                              .arg(path)
                              .arg(number)
                              .arg(line));
        m_barcodes.push_back(std::move(barcode));
        m_barcodeLines.reset();
    }
}

void ScannerState::generate(int count, uint32_t seed, int digits)
{
    // The engine is used without a standard distribution: mt19937 gives the same numbers for a
    // seed with every library, and the distributions need not.
    std::mt19937 random(seed);
    const uint8_t symbology = digits == 13 ? 2 : digits == 8 ? 3 : digits == 12 ? 0 : 5;
    const QDateTime now = clock();
    for (int i = 0; i < count; ++i) {
        SimBarcode barcode;
        barcode.symbology = symbology;
        // One minute apart, oldest first: with count 3 the stamps are 3, 2 and 1 minutes before
        // now.
        barcode.stamp = now.addSecs(-60LL * (count - i));
        for (int d = 0; d < digits; ++d)
            barcode.data.push_back(static_cast<char>('0' + random() % 10));
        m_barcodes.push_back(std::move(barcode));
    }
    m_barcodeLines.reset();
}

void ScannerState::scan(const SimBarcode& barcode)
{
    m_barcodes.push_back(barcode);
    m_barcodeLines.reset();
}

void ScannerState::eraseBarcodes()
{
    m_barcodes.clear();
    m_barcodeLines.reset();
}

void ScannerState::writeState(const QString& path) const
{
    // A rename, not QSaveFile: its sync to disk before every answer could stall the line past
    // the host's first-byte time-out on a busy disk, and a reader on this machine needs none.
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        scanlet::fail(file.errorString());
    QTextStream out(&file);
    QString id;
    for (uint8_t b : deviceId)
        id += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    // A shorter version is padded with zero bytes; the text ends at the first one, or takes the
    // whole array if there is none.
    const auto versionEnd = std::find(softwareVersion.begin(), softwareVersion.end(), uint8_t{0});
    out << "# cs1504-sim state\n"
        << "device-id " << id << '\n'
        << "software-version "
        << QString::fromLatin1(reinterpret_cast<const char*>(softwareVersion.data()),
                               versionEnd - softwareVersion.begin())
        << '\n'
        << "protocol " << int{protocol} << '\n'
        << "status " << int{status} << '\n'
        << "clock " << clock().toString(QLatin1String(kTimeFormat)) << '\n'
        << "commands " << counters.commands << '\n'
        << "bytes-received " << counters.bytesReceived << '\n'
        << "bytes-sent " << counters.bytesSent << '\n'
        << "erases " << counters.erases << '\n'
        << "clock-sets " << counters.clockSets << '\n'
        << "power-downs " << counters.powerDowns << '\n'
        << "naks " << counters.naks << '\n'
        << "barcodes " << m_barcodes.size() << '\n';
    // The barcode lines go straight to the file, so the lines still in the stream's buffer must
    // reach it first.
    out.flush();
    if (!m_barcodeLines) {
        QByteArray lines;
        for (const SimBarcode& barcode : m_barcodes)
            lines += "barcode " + formatBarcode(barcode).toUtf8() + '\n';
        m_barcodeLines = std::move(lines);
    }
    file.write(*m_barcodeLines);
    file.close();
    // Tested after close, which flushes what is still buffered, and before the rename, so a
    // failure found here leaves the previous state file in place.
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        scanlet::fail(file.errorString());
    // std::rename replaces an existing file on POSIX systems, where QFile::rename refuses to.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        scanlet::fail(QStringLiteral("cannot rename %1 over %2: %3")
                          .arg(file.fileName(), path, QString::fromLocal8Bit(std::strerror(errno))));
}
