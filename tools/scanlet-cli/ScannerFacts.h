// What a scanner says about itself, as scanlet-cli's info and doctor print it.
#pragma once

#include "ScannerBinding.h"

#include "csp2/Records.h"

#include <QDateTime>
#include <QString>

struct ScannerFacts {
    QString deviceId; // 16 hex digits in pairs: "00 0A 1B ..."
    int protocol = 0;
    int systemStatus = 0;
    QString softwareVersion;
    int barcodes = 0;
};

// One upload, and the identity that came with it. Throws Failure.
ScannerFacts readScannerFacts(const Library& lib);

// The identity that the last exchange with the scanner read: 16 hex digits, upper case, with
// separator between each two when one is given. Throws Failure, with status (0: the kind of
// failure), when none has succeeded.
QString readDeviceId(const Library& lib, int status = 0, char separator = '\0');

// The clock as local time; invalid when the scanner holds no valid time.
QDateTime clockTime(const csp2::ClockBytes& bytes);
// As YYYY-MM-DDTHH:MM:SS, whether or not the fields are a valid time.
QString clockFieldsText(const csp2::ClockBytes& bytes);
// As YYYY-MM-DDTHH:MM:SS, followed by "(not a valid time)" when it is none.
QString clockText(const csp2::ClockBytes& bytes);
