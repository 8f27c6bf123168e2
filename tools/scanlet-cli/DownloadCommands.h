// The commands that store what the scanner holds: download, and watch (a download on docking).
#pragma once

#include "Invocation.h"

#include "csp2/PortMap.h"

#include <QString>

QString checkDownload(Invocation& call);
int runDownload(const Invocation& call, csp2::PortMap portMap);
QString checkWatch(Invocation& call);
int runWatch(const Invocation& call, csp2::PortMap portMap);
