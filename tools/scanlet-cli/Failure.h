// scanlet-cli's exit statuses, and the failure that carries one.
#pragma once

#include "scanlet/Error.h"

#include <QString>

#include <cstdint>

enum ExitStatus {
    kOk = 0,
    kOtherFailure = 1,
    kUsage = 2,
    kPortFailure = 3,    // the port cannot be opened
    kNoAnswer = 4,       // the scanner does not answer
    kBadAnswer = 5,      // its answer is bad or refused
    kPortIoFailure = 6,  // reading or writing the port failed
    kCsvFailure = 7,     // the CSV file cannot be written
    kTableFailure = 8,   // the table cannot be written
    kMemoryChanged = 9,  // the second read failed or differs from what was stored
    kEraseFailure = 10,  // the erase was not acknowledged
    kEraseUnproved = 11, // after the erase the scanner does not show 0 barcodes
    kStopped = 12,       // SIGINT or SIGTERM ended the run before its end
};

// A failure of scanlet-cli, in the tool's error shape, with the exit status that goes with it.
class Failure : public scanlet::Error
{
  public:
    Failure(int status, const QString& message) : scanlet::Error(message), m_status(status) {}
    int status() const { return m_status; }

  private:
    int m_status;
};

// The status that a failing library result stands for: its kind (3 to 6).
int exitFor(int32_t result);

// Throws a Failure naming what failed, the result and the library's reason, when result is
// negative; status 0 takes exitFor(result). Returns result.
int32_t check(int32_t result, const char* what, int status = 0);
