// Where the tool and its companions look up COMn: the environment variable SCANLET_COMn, then the
// port map file ~/.config/scanlet/ports.conf, then the serial devices present (but the console
// and a login's line).
#pragma once

#include "csp2/PortMap.h"

#include <QStandardPaths>
#include <QString>

namespace scanlet
{

inline constexpr auto portVariablePrefix = "SCANLET_COM";

inline QString portMapFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/scanlet/ports.conf");
}

// root: where the serial devices are read from, "/" but for a test.
inline csp2::PortMap portMap(const QString& root = QStringLiteral("/"))
{
    return csp2::PortMap::system(QString::fromLatin1(portVariablePrefix), portMapFile(), root);
}

} // namespace scanlet
