// The commands that ask the scanner or set it: doctor, info, erase, get-time and set-time.
#pragma once

#include "Invocation.h"

#include "csp2/PortMap.h"

#include <QString>

QString checkDoctor(Invocation& call);
int runDoctor(const Invocation& call, csp2::PortMap portMap);
int runInfo(const Invocation& call, csp2::PortMap portMap);
int runErase(const Invocation& call, csp2::PortMap portMap);
int runGetTime(const Invocation& call, csp2::PortMap portMap);
QString checkSetTime(Invocation& call);
int runSetTime(const Invocation& call, csp2::PortMap portMap);
