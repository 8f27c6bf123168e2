/*
 * Checks and runs the commands that query or set the scanner. A check function returns the text of
 * a refusal, or an empty string to go ahead, and leaves what it worked out in the Invocation for
 * its run function. All run functions but the doctor's go through onOpenPort, so a Failure thrown
 * in their lambdas ends the run with its own exit status. The lambdas capture nothing and get the
 * call as a parameter.
 */
#include "ScannerCommands.h"

#include "Doctor.h"
#include "Failure.h"
#include "ScannerFacts.h"
#include "Session.h"

#include "csp2/Records.h"
#include "scanlet/DataFolder.h"
#include "scanlet/PortMap.h"

#include <cstdio>
#include <exception>

namespace
{

const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// The years a scanner can be set to: its clock counts 2000-2099, but the time stamps it gives
// barcodes hold 2000-2063 only, so a later year would stamp every barcode with another.
constexpr int kFirstYear = csp2::wire::kStampEpochYear;
// Both ends are included: a year field 6 bits wide gives 2000 + 64 - 1 = 2063.
constexpr int kLastYear = csp2::wire::kStampEpochYear + (1 << csp2::wire::kStampYear.width) - 1;

// Returns an empty string when the year fits, so 2063 passes and 2064 is refused. An invalid
// QDateTime has year 0 and is refused as well.
QString yearRefusal(const QDateTime& time)
{
    if (time.date().year() >= kFirstYear && time.date().year() <= kLastYear)
        return {};
    return QStringLiteral("the scanner cannot be set to %1: its clock counts the years 2000 to 2099, but the time "
                          "stamps it gives barcodes hold %2 to %3 only, so give a time within those")
        .arg(time.toString(kTimeFormat))
        .arg(kFirstYear)
        .arg(kLastYear);
}

// Takes the date and time fields as they stand, with no conversion between time zones. The year
// must have passed yearRefusal first.
csp2::ClockBytes clockBytes(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return csp2::toClockBytes({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

} // namespace

QString checkDoctor(Invocation& call)
{
    // The doctor reads the system below a folder of the tests' when they give one.
    if (qEnvironmentVariableIsSet("SCANLET_DOCTOR_ROOT"))
        call.systemRoot = qEnvironmentVariable("SCANLET_DOCTOR_ROOT");
    return {};
}

int runDoctor(const Invocation& call, csp2::PortMap portMap)
{
    // This command does not run inside session(), so exceptions, such as one from bindLibrary,
    // must be turned into an exit status here.
    try {
        const QString rule = scanlet::dataFolder(SCANLET_INSTALLED_UDEV, SCANLET_SOURCE_UDEV) +
                             QStringLiteral("/60-scanlet-cradle.rules");
        return doctor(bindLibrary(),
                      {call.portIndex, call.port, std::move(portMap), call.systemRoot, scanlet::portMapFile(), rule});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scanlet-cli: %s\n", error.what());
        return kOtherFailure;
    }
}

int runInfo(const Invocation& call, csp2::PortMap portMap)
{
    return onOpenPort(call, std::move(portMap), [](const Library& lib, const Invocation&) {
        // Everything is read before the first line is printed, so a failed read leaves no partial
        // listing on standard output.
        const ScannerFacts facts = readScannerFacts(lib);
        print(QStringLiteral("Device ID: %1").arg(facts.deviceId));
        print(QStringLiteral("Protocol: %1").arg(facts.protocol));
        print(QStringLiteral("System status: %1").arg(facts.systemStatus));
        print(QStringLiteral("Software version: %1").arg(facts.softwareVersion));
        print(QStringLiteral("Barcodes: %1").arg(facts.barcodes));
    });
}

int runErase(const Invocation& call, csp2::PortMap portMap)
{
    return onOpenPort(call, std::move(portMap), [](const Library& lib, const Invocation&) {
        // check throws on a negative result, so the line below is printed only after an erase that
        // succeeded. With no status given, the failure takes the one for its result's kind.
        check(lib.eraseMemory(), "erase");
        print(QStringLiteral("The scanner's memory is erased."));
    });
}

int runGetTime(const Invocation& call, csp2::PortMap portMap)
{
    return onOpenPort(call, std::move(portMap), [](const Library& lib, const Invocation& call) {
        csp2::ClockBytes time{};
        check(lib.readClock(time.data()), "reading the clock");
        // Called ahead of the validity test, so that it also runs when the clock's fields turn out
        // to be invalid.
        lib.finish();
        // A clock that holds no real time is a bad answer: a script must not take it for one.
        if (!csp2::validDateTime(csp2::fromClockBytes(time)))
            throw Failure(kBadAnswer, QStringLiteral("the scanner's clock holds no valid time: %1. Set it with: "
                                                     "scanlet-cli --port %2 set-time now")
                                          .arg(clockFieldsText(time), call.port));
        print(clockText(time));
    });
}

QString checkSetTime(Invocation& call)
{
    call.newTime = QDateTime::currentDateTime();
    // With no argument the command means now. The year is not tested on this path; runSetTime does
    // that before it writes.
    if (call.arguments.isEmpty() || call.arguments.first() == QLatin1String("now"))
        return {};
    // The whole text must match the format: 2024-05-01T08:30:00 is taken, while 2024-05-01T08:30
    // and 2024-02-30T08:30:00 give an invalid time.
    call.newTime = QDateTime::fromString(call.arguments.first(), kTimeFormat);
    if (!call.newTime.isValid())
        return QStringLiteral("set-time takes now or YYYY-MM-DDTHH:MM:SS, not %1").arg(call.arguments.first());
    return yearRefusal(call.newTime);
}

int runSetTime(const Invocation& call, csp2::PortMap portMap)
{
    return onOpenPort(call, std::move(portMap), [](const Library& lib, const Invocation& call) {
        // "now" is checked here too: the clock of this computer may be outside the scanner's years.
        if (const QString refusal = yearRefusal(call.newTime); !refusal.isEmpty())
            throw Failure(kOtherFailure, refusal);
        auto time = clockBytes(call.newTime);
        check(lib.setClock(time.data()), "setting the clock");
        lib.finish();
        // Shows the time that was sent; the clock is not read back.
        print(QStringLiteral("The scanner's clock is set to %1.").arg(call.newTime.toString(kTimeFormat)));
    });
}
