// What a scanlet-cli command line asks for, once it is checked.
#pragma once

#include "Download.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

struct Invocation {
    QString port;                             // as given: COMn or a device path
    int portIndex = 0;                        // in the library's port map: 0 for COM1
    QStringList arguments;                    // what follows the command's name
    DownloadRequest request;                  // download, watch
    QString csvFolder;                        // watch
    QStringList ports;                        // watch: every --port, or {"all"}
    QStringList exec;                         // watch: the program after --exec, and its arguments
    int execTimeLimit = 60;                   // watch: seconds
    QStringList commandLine;                  // watch: as given, for each port's own watcher
    QDateTime newTime;                        // set-time
    QString systemRoot = QStringLiteral("/"); // doctor: where the system is read, "/" but in its tests
};
