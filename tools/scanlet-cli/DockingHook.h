// watch --exec: a program of the user's run after each docking, with the download's facts in its
// environment. No shell runs it unless the user names one.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// A program that has not ended by then (unless the user gives another limit) is sent SIGTERM,
// and SIGKILL 5 s later.
inline constexpr auto kHookTimeLimit = std::chrono::seconds(60);
// What it prints beyond this (standard output and error together) is left out of the log.
inline constexpr qsizetype kHookOutputLimit = 64 * 1024;

struct DockingFacts {
    QString downloadId; // the download's record in the history; empty when none was written
    int rowsAdded = 0;
    QString deviceId;
    QString port;
    QString csvFile; // empty without --csv-dir
    int status = 0;  // the download's exit status: 0 when it succeeded
};

// Runs command[0] (looked up in PATH) with the arguments that follow and SCANLET_DOWNLOAD_ID,
// SCANLET_ROWS_ADDED, SCANLET_DEVICE_ID, SCANLET_PORT, SCANLET_STATUS and SCANLET_CSV (with a CSV
// file) in its environment, standard input from /dev/null, its output to standard error. Waits
// until it ends, timeLimit passes, or SIGINT or SIGTERM arrives. Returns the line that says how
// it ended.
QString runAfterDocking(const QStringList& command, const DockingFacts& facts, std::chrono::seconds timeLimit);
