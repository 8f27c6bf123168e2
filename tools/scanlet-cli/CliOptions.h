// scanlet-cli's command line: its help, its options, and what every command asks of them.
#pragma once

#include "CommandTable.h"
#include "Invocation.h"

#include <QStringList>

#include <optional>

struct CommandLine {
    std::optional<int> exitStatus; // set when the line ends the program here: help, version, a usage error
    const Command* command = nullptr;
    Invocation call; // all but the port's index, which the port map gives
};

// Prints the help, the version or the usage error where one ends the program.
CommandLine readCommandLine(QStringList arguments);

// Says the usage error on standard error; returns kUsage.
int usage(const QString& message);
