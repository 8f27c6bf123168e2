// scanlet-cli doctor: why a port reaches a scanner or does not, one line a check, each with what
// to do about it. It only looks, and changes nothing in the scanner; its one exchange with the
// scanner opens the port as any serial program does, which takes the port's lock file for that
// moment and removes one left by a program that no longer runs (a finding it reports first).
#pragma once

#include "ScannerBinding.h"

#include "csp2/PortMap.h"

#include <QString>

struct DoctorRequest {
    int index = 0;         // 0 for COM1
    QString port;          // as given: COM1 or a device path
    csp2::PortMap portMap; // the library's map, its devices read below root
    QString root;          // "/": the running system; a test's tree otherwise
    QString mapFile;       // the port map file, for the hints
    QString udevRule;      // the udev rule Scanlet ships, for the command that installs it
};

// Prints the findings on standard output. Returns 0 when the port works and a scanner answers,
// kPortFailure when something blocks the port, and the scanner's failure status when none answers.
int doctor(const Library& lib, const DoctorRequest& request);
