#include "app/CommandGuard.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/Table.h"
#include "scanlet/Error.h"
#include "scanner/TdlgTime.h"

#include <QLocale>

#include <cstdio>

namespace
{

using TimeBuffer = std::array<unsigned char, 6>;

// The three two-digit numbers of a text such as "05 30 14", as byte values from buffer[first] on.
void putTwoDigitNumbers(const QString& text, TimeBuffer& buffer, std::size_t first)
{
    for (std::size_t pair = 0; pair < 3; ++pair)
        buffer[first + pair] = static_cast<unsigned char>(text.mid(static_cast<qsizetype>(pair) * 3, 2).toInt() & 0xFF);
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
    logLine("Attempting Clear Cmd");
    m_command->waitStarts();
    lastResponse = m_scanner.eraseMemory();
    std::snprintf(messageText.data(), messageText.size(), "Clear Response %d", lastResponse);
    logLine(QString::fromLatin1(messageText.data()));
    logReason(scannerReason(lastResponse < 0));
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
