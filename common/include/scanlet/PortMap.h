// Where the tool and its companions look up COMn: the environment variable SCANLET_COMn, then the
// port map file ~/.config/scanlet/ports.conf, then the serial devices present.
#pragma once

#include "csp2/PortMap.h"

#include <QStandardPaths>
#include <QString>

namespace scanlet
{

inline csp2::PortMap portMap()
{
    return csp2::PortMap::system(QStringLiteral("SCANLET_COM"),
                                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     QStringLiteral("/scanlet/ports.conf"));
}

} // namespace scanlet
