// How a command runs over the scanner library: what it prints, and the run itself, which
// signals ask to stop and whose failures end it with their exit status.
#pragma once

#include "Invocation.h"
#include "ScannerBinding.h"

#include "csp2/PortMap.h"

#include <QString>

#include <cstdio>
#include <functional>

void print(const QString& line, FILE* to = stdout);

// Binds the library with COMn looked up in portMap and runs body over it; from here SIGINT and
// SIGTERM only ask to stop, and the run stops between two exchanges. Returns body's status, or
// a failure's (the failure said on standard error).
int session(csp2::PortMap portMap, const std::function<int(const Library&)>& body);

// A session that opens the port first; returns kOk once body has run.
int onOpenPort(const Invocation& call, csp2::PortMap portMap,
               const std::function<void(const Library&, const Invocation&)>& body);
