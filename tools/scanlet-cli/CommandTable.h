// scanlet-cli's commands: for each, the options it takes, what it checks of its command line,
// and how it runs.
#pragma once

#include "Invocation.h"

#include "csp2/PortMap.h"

#include <QString>
#include <QStringList>

#include <vector>

struct Command {
    QString name;
    QStringList options; // the options it takes besides --port, by name
    int arguments = 0;   // how many arguments it takes at most
    QString defaultPort; // when no --port is given; empty: --port is required
    // What only this command asks of its command line; returns the usage error, empty if none.
    QString (*check)(Invocation& call) = nullptr;
    // Returns the exit status.
    int (*run)(const Invocation& call, csp2::PortMap portMap) = nullptr;
};

// In the order the help lists them.
const std::vector<Command>& commands();

// nullptr when there is no command of that name.
const Command* findCommand(const QString& name);
