/*
 * Runs a command's body over the bound library and turns what it throws into a message and an exit
 * status. onOpenPort adds the opening of the port inside that same run, so its failure is reported
 * alike.
 */
#include "Session.h"

#include "Failure.h"

#include "csp2/Context.h"
#include "scanlet/StopSignals.h"

#include <exception>

void print(const QString& line, FILE* to)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), to);
}

int session(csp2::PortMap portMap, const std::function<int(const Library&)>& body)
{
    csp2::library().setPortMap(std::move(portMap));
    const scanlet::StopSignals stopSignals;
    // Failure is caught ahead of std::exception, or its own status would be lost.
    try {
        return body(bindLibrary());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(failure.message()));
        return failure.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scanlet-cli: %s\n", error.what());
        return kOtherFailure;
    }
}

int onOpenPort(const Invocation& call, csp2::PortMap portMap,
               const std::function<void(const Library&, const Invocation&)>& body)
{
    return session(std::move(portMap), [&](const Library& lib) {
        check(lib.openPort(call.portIndex), "opening the port");
        body(lib, call);
        return int(kOk);
    });
}
