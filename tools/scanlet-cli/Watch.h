// Download on docking: watches a port until SIGINT or SIGTERM, and runs one download each time
// a scanner starts to answer there.
#pragma once

#include "Download.h"
#include "ScannerBinding.h"

#include <QString>
#include <QStringList>

#include <chrono>

struct WatchRequest {
    int portIndex = 0;
    QString portName;     // "COM1", for the log
    DownloadRequest each; // csvFile is not used: each docking writes a file of its own into csvFolder
    QString csvFolder;
    QStringList exec; // the program to run after each docking, and its arguments; empty: none
    std::chrono::seconds execTimeLimit{60};
};

// Returns the exit status: kOk once a signal ended it between two exchanges.
int watch(const Library& lib, const WatchRequest& request);

// Until the deadline, or sooner once SIGINT or SIGTERM arrived.
void pauseUntil(std::chrono::steady_clock::time_point deadline);
