#pragma once

// For the programs that run reports: where Scanlet's report definitions are.

#include "scanlet/DataFolder.h"

#include "reportengine/DefinitionSearch.h"

namespace scanlet
{

// The installed report folder (cmake/Install.cmake puts share/reports there), or the source tree's.
inline QString reportFolder()
{
    return dataFolder(SCANLET_INSTALLED_REPORTS, SCANLET_SOURCE_REPORTS);
}

inline void useScanletReportFolder()
{
    reportengine::setProgramReportFolder(reportFolder());
}

} // namespace scanlet
