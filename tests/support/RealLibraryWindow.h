#pragma once

// The real main window on the real scanner library, its COM ports mapped as start-up maps them
// (SCANLET_COMn), with the set-time dialog and the About box.

#include "RecordingDesktop.h"
#include "about/Tabout.h"
#include "app/TMainForm.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"
#include "scanlet/PortMap.h"
#include "scanner/TdlgTime.h"

struct RealLibraryWindow {
    RecordingDesktop desktop;
    TdlgTime dlgTime;
    Tabout about{desktop};
    TMainForm form{mappedLibrary(), desktop};

    RealLibraryWindow() { form.setDialogs(&dlgTime, &about); }

  private:
    static ScannerLibrary mappedLibrary()
    {
        csp2::library().setPortMap(scanlet::portMap());
        return ScannerLibrary::bind(csp2ProcAddress);
    }
};
