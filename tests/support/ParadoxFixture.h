#pragma once

// Paradox tables for the tests, written with pxlib's own writing functions as a Paradox engine
// writes them: nobody here has a table of the old tool, and none may be fetched.

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport
{

struct ParadoxField {
    QByteArray name; // in the table's code page
    char type;       // pxlib's field type: pxfAlpha, pxfTimestamp, ...
    int length;      // bytes in a record (a memo: its part in the record, at least 10)
};

// Each value as the field holds it; empty is a null value. Alpha and memo: bytes in the table's
// code page. Date "YYYY-MM-DD", time "HH:MM:SS", timestamp "YYYY-MM-DD HH:MM:SS"; numbers in
// decimal; logical "true" or "false".
using ParadoxRecord = QList<QByteArray>;

struct ParadoxTableContents {
    QList<ParadoxField> fields;
    QList<ParadoxRecord> records;
    int codePage = 1252; // as the header says; 0 says none
    int version = 70;    // 70 (7.x) or 50 (5.0): the table versions pxlib writes
};

// The fields of the old tool's table output.db: "Barcode number", "Barcode type", "Timestamp".
QList<ParadoxField> oldToolFields();

// Writes the table at path and, when a field is a memo, its memo file (path with .mb). Fails
// the test with pxlib's complaint when pxlib cannot.
void writeParadoxTable(const QString& path, const ParadoxTableContents& table);

} // namespace testsupport
