/*
 * Resolves each port index to a path, keeps it if it exists, and adds the description found by
 * matching system locations.
 */
#include "scanner/PortDevices.h"

#include "scanlet/PortMap.h"

#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

QStringList presentPortDevices(int portCount)
{
    QHash<QString, QString> descriptions;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        descriptions.insert(info.systemLocation(), info.description());

    const csp2::PortMap map = scanlet::portMap();
    QStringList devices;
    for (int index = 0; index < portCount; ++index) {
        QString shown;
        if (const auto resolved = map.resolve(index); resolved && QFileInfo::exists(resolved->path)) {
            // A /dev/serial/by-id name is long; the device it links to says the same.
            shown = QFileInfo(resolved->path).canonicalFilePath();
            // Looked up by the resolved path, since the keys are system locations such as
            // /dev/ttyUSB0, not links.
            if (const QString description = descriptions.value(shown); !description.isEmpty())
                shown += ", " + description;
        }
        // Absent devices add an empty text too, so entry 0 stays COM1.
        devices << shown;
    }
    return devices;
}
