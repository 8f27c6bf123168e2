// Download on docking at several ports at once: one watcher process of its own for each port, so
// that a docking on one never waits for another's download.
#pragma once

#include <QString>
#include <QStringList>

struct WatchManyRequest {
    QStringList ports;     // COMn or device paths; with all, those that come and go
    bool all = false;      // every port the port map resolves to a device present, as they appear
    QStringList arguments; // each port's watcher's command line, without --port
};

// Runs until SIGINT or SIGTERM, which it passes on to every watcher and then waits for them.
// Returns the exit status.
int watchMany(const WatchManyRequest& request);
