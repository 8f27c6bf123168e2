// cs1504-sim's options, each with what it sets up: the scanner, or how the scanner is served.
#pragma once

#include "ScannerState.h"
#include "SimServer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <vector>

struct SimSetup {
    ScannerState scanner;
    ServeOptions serve;
};

struct SimOption {
    QCommandLineOption option;
    // Applies the option as parser holds it, when it is given; returns the usage error, empty if
    // none. nullptr for an option that only shapes another's (--seed and --digits, --generate's).
    QString (*apply)(const QCommandLineParser& parser, SimSetup& setup) = nullptr;
};

// In the order the help lists them, which is also the order they apply in: --memory before
// --generate, whose barcodes follow those of the file.
const std::vector<SimOption>& simOptions();

// Applies every option given; returns the first usage error, empty if none.
QString applyOptions(const QCommandLineParser& parser, SimSetup& setup);
