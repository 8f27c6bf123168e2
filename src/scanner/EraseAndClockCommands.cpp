#include "app/CommandGuard.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "csp2/Records.h"
#include "dataset/DatabaseError.h"
#include "dataset/RowAppender.h"
#include "dataset/Table.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"
#include "scanlet/Error.h"
#include "scanlet/ScannerMemory.h"
#include "scanner/TdlgTime.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <utility>

namespace
{

using TimeBuffer = std::array<unsigned char, 6>;

// The three two-digit numbers of a text such as "05 30 14", as byte values from buffer[first] on.
void putTwoDigitNumbers(const QString& text, TimeBuffer& buffer, std::size_t first)
{
    for (std::size_t pair = 0; pair < 3; ++pair)
        buffer[first + pair] = static_cast<unsigned char>(text.mid(static_cast<qsizetype>(pair) * 3, 2).toInt() & 0xFF);
}

// How many of the rows the barcode table does not hold.
int countUnstored(const QList<QStringList>& rows)
{
    if (rows.isEmpty())
        return 0;
    dataset::RowAppender table(scanlet::aliasName, scanlet::tableFile);
    const QHash<QStringList, int> held = table.lookup(scanlet::barcodeFields(), false)->heldAmong(rows);
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const QStringList& row) { return !held.contains(row); }));
}

} // namespace

void TMainForm::btnClearClick()
{
    if (!portOpen) {
        logLine("Cannot Clear - No Open Port");
        return;
    }
    // Nothing that was posted may exist in the scanner alone: on disk first (it throws, and so
    // stops the erase, when the disk cannot be written).
    targetOutput->syncToDisk();
    if (!scannerMemoryStored())
        return;
    logLine("Attempting Clear Cmd");
    m_command->waitStarts();
    lastResponse = m_scanner.eraseMemory();
    std::snprintf(messageText.data(), messageText.size(), "Clear Response %d", lastResponse);
    logLine(QString::fromLatin1(messageText.data()));
    const QString reason = scannerReason(lastResponse < 0);
    logReason(reason);
    recordErase(lastResponse < 0 ? QString("not erased (result %1): %2").arg(lastResponse).arg(reason)
                                 : QString("erased"));
}

// The erase is noted on the record of the Extract before it, once: a later erase is of barcodes
// that no extraction on record read.
void TMainForm::recordErase(const QString& result)
{
    const QVariant key = std::exchange(m_lastExtraction, QVariant());
    if (!key.isValid())
        return;
    try {
        dataset::RowAppender table(scanlet::aliasName, scanlet::tableFile);
        scanlet::recordErase(table, key, result);
    } catch (const std::exception& e) {
        logReason("The erase was not recorded in the download history: " + QString::fromUtf8(e.what()));
    }
}

// The scanner is read again, as scanlet-cli's --erase does, and each barcode it holds is looked
// for in the table: an erase must not be the way to lose one. A barcode scanned after this read
// and before the erase is still erased unstored; the scanner has no command that erases only
// what was read.
bool TMainForm::scannerMemoryStored()
{
    logLine("Reading the scanner to make sure the barcode table holds its barcodes");
    m_command->waitStarts();
    scanlet::ScannerMemory memory;
    if (const auto fault = scanlet::readScannerMemory(m_scanner, memory)) {
        const QString reason = scannerReason(fault->result < 0);
        if (fault->result == Csp2ErrCancelled)
            logReason("Cancelled: nothing was erased");
        else if (fault->shortPacket)
            logReason(QString("Nothing was erased: barcode %1 of the scanner is a packet of %2 bytes, too short to "
                              "hold a barcode")
                          .arg(fault->index)
                          .arg(fault->result));
        else
            logReason(QString("Nothing was erased: reading the scanner failed (%1, result %2)%3")
                          .arg(QLatin1String(fault->call))
                          .arg(fault->result)
                          .arg(reason.isEmpty() ? QString() : ": " + reason));
        return false;
    }
    int unstored = 0;
    try {
        unstored = countUnstored(memory.rows);
    } catch (const dataset::DatabaseError& error) {
        logReason("Nothing was erased: the barcode table cannot be read");
        throw;
    }
    if (unstored == 0)
        return true;
    const QString question = QString("%1 of the %2 barcodes in the scanner are not in the barcode table. Erase "
                                     "them anyway?")
                                 .arg(unstored)
                                 .arg(memory.rows.size());
    QMessageBox box(QMessageBox::Warning, "Erase Barcodes from Memory", question, QMessageBox::Cancel, this);
    QPushButton* erase = box.addButton("Erase", QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    QApplication::setOverrideCursor(Qt::ArrowCursor); // the command waits on the user now, not the scanner
    box.exec();
    QApplication::restoreOverrideCursor();
    if (box.clickedButton() == erase)
        return true;
    logReason(QString("Nothing was erased: %1 of the %2 barcodes in the scanner are not in the barcode table")
                  .arg(unstored)
                  .arg(memory.rows.size()));
    return false;
}

void TMainForm::btnGetTimeClick()
{
    if (!portOpen) {
        logLine("Cannot Get Data - No Open Port");
        return;
    }
    m_command->waitStarts();
    TimeBuffer timeBuffer{};
    lastResponse = m_scanner.readClock(timeBuffer.data());
    const QString reason = scannerReason(lastResponse < 0); // before the finish call replaces it
    m_scanner.finish();

    // A failed read left no time in the buffer: the line says so instead of showing one.
    if (lastResponse < 0) {
        std::snprintf(messageText.data(), messageText.size(), "Get Time Response %d", lastResponse);
        logLine(QString::fromLatin1(messageText.data()));
        logReason(reason);
        return;
    }
    unsigned hour = timeBuffer[2];
    const char* marker = "AM";
    if (hour >= 12)
        marker = "PM";
    if (hour > 12)
        hour -= 12;
    if (hour == 0)
        hour = 12;
    std::snprintf(messageText.data(), messageText.size(), "Get Time Response %d:%02d:%02d %s %d/%0d/%02d",
                  static_cast<int>(hour), static_cast<int>(timeBuffer[1]), static_cast<int>(timeBuffer[0]), marker,
                  static_cast<int>(timeBuffer[4]), static_cast<int>(timeBuffer[3]), static_cast<int>(timeBuffer[5]));
    logLine(QString::fromLatin1(messageText.data()));
    // The line shows the bytes as they came; a clock gone wrong is said beside it.
    csp2::ClockBytes clock{};
    std::copy(timeBuffer.begin(), timeBuffer.end(), clock.begin());
    if (!csp2::validDateTime(csp2::fromClockBytes(clock)))
        logReason("the scanner's clock holds no valid time; set it with Set Time");
}

void TMainForm::btnSetTimeClick()
{
    if (!portOpen) {
        logLine("Error - No Open Port");
        return;
    }
    if (!m_dlgTime)
        scanlet::fail("The set-time dialog was not created at start-up.");
    if (m_dlgTime->exec() != TdlgTime::OkResult) {
        m_desktop.beep();
        return;
    }
    // Space-separated numeric patterns in the C locale: no locale can change the digits.
    const QLocale c = QLocale::c();
    TimeBuffer timeBuffer{};
    putTwoDigitNumbers(c.toString(m_dlgTime->time(), "ss mm HH"), timeBuffer, 0);
    putTwoDigitNumbers(c.toString(m_dlgTime->date(), "dd MM yy"), timeBuffer, 3);

    m_command->waitStarts();
    lastResponse = m_scanner.setClock(timeBuffer.data());
    std::snprintf(messageText.data(), messageText.size(), "Set Time Response %d", lastResponse);
    logLine(QString::fromLatin1(messageText.data()));
    logReason(scannerReason(lastResponse < 0));
    m_scanner.finish();
}
