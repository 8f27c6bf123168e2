// scanlet-cli: the scanner's commands without a window, over the scanner library's entry points.
#include "CliOptions.h"

#include "scanlet/FileSizeLimit.h"
#include "scanlet/PortMap.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/version.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace
{

// COMn gives index n-1; a device path is pinned to COM1 of the library's port map.
int portIndex(const QString& port, csp2::PortMap& map)
{
    // Anchored at both ends, so COM123 does not match. One or two digits still let COM0 and COM17
    // to COM99 through, which the range check below turns into -1; COM1 gives 0 and COM16 gives
    // 15.
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,2})$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(port); match.hasMatch()) {
        const int n = match.captured(1).toInt();
        return n >= 1 && n <= 16 ? n - 1 : -1;
    }
    if (port.startsWith(QLatin1Char('/'))) {
        // Changes the caller's map, so it has to happen before main() hands that map on. Index 0
        // then means this device instead of whatever COM1 maps to otherwise.
        map.pin(0, port, QStringLiteral("given with --port"));
        return 0;
    }
    // A bare name such as ttyUSB0 ends here, since a device path must begin with a slash.
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    scanlet::failWritesPastTheFileSizeLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scanlet-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    scanlet::useScanletAliases();

    CommandLine line = readCommandLine(app.arguments());
    if (line.exitStatus)
        return *line.exitStatus;
    csp2::PortMap portMap = scanlet::portMap(line.call.systemRoot);
    // Several ports are each checked here, and each watched by a watcher of its own.
    for (const QString& port : line.call.ports) {
        csp2::PortMap probe = portMap;
        if (port != QLatin1String("all") && portIndex(port, probe) < 0)
            return usage(QStringLiteral("unknown port %1: use COM1 ... COM16 or a device path").arg(port));
    }
    if (line.call.ports.size() > 1 || line.call.ports.contains(QLatin1String("all")))
        return line.command->run(line.call, std::move(portMap));
    line.call.portIndex = portIndex(line.call.port, portMap);
    if (line.call.portIndex < 0)
        return usage(QStringLiteral("unknown port %1: use COM1 ... COM16 or a device path").arg(line.call.port));
    return line.command->run(line.call, std::move(portMap));
}
