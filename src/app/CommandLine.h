#pragma once

#include <optional>

// What the command line asks for before any window: --help and --version print and end the
// program (their exit status is returned); nothing else is the program's to read, so anything
// else starts the window (nullopt). Needs no display.
std::optional<int> answerCommandLine(int argc, char** argv);
