// Reading the scanner, storing what it holds, and erasing it only once that is certain.
#pragma once

#include "ScannerBinding.h"

#include "dataset/RowAppender.h"
#include "scanlet/ScannerMemory.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

using ScannerMemory = scanlet::ScannerMemory;

// "N barcodes have no valid time stamp ...", or empty when every stamp is a real time.
QString invalidStampsNote(const ScannerMemory& memory);

// Uploads and reads every packet. Throws Failure with status, or with the kind of failure
// (3 to 6) when status is 0.
ScannerMemory readScanner(const Library& lib, int status = 0);

// The three fields of the rows, then the rows, as RFC 4180 CSV; spreadsheetSafe puts an
// apostrophe before a field that a spreadsheet would take for a formula.
QByteArray csvOf(const QList<QStringList>& rows, bool spreadsheetSafe);

struct DownloadRequest {
    QString program; // for the download history: "scanlet-cli download", "scanlet-cli watch"
    QString port;    // COMn, or the device path given
    QString alias;   // the table to append to; empty: none
    QString csvFile; // empty: none
    dataset::RowAppender::Duplicates duplicates = dataset::RowAppender::Duplicates::Keep;
    bool erase = false;
    bool spreadsheetSafe = false; // the CSV's data exact, as scripts need it
};

struct DownloadReport {
    std::optional<ScannerMemory> memory; // once the first read succeeded
    dataset::RowAppender::Result stored;
    bool erased = false;
    QVariant historyKey; // the download's record in the history, once written
    QString historyNote; // why the history could not be written, if it could not
};

// Reads the scanner and stores what it holds in the table and the CSV file. With erase, then
// reads it again, erases it only if it still holds exactly what was stored, and reads it once
// more to prove it empty. Throws Failure with the status of the step that failed; report says
// how far it got, and what was stored stays stored.
void download(const Library& lib, const DownloadRequest& request, DownloadReport& report);

// SIGINT or SIGTERM since the start ends the run here with kStopped; before says what was next.
void stopPoint(const char* before);
