/*
 * Answers the command line first and ends with its status if there is one; otherwise creates the
 * application object and runs the main window.
 */
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "csp2/Context.h"
#include "scanlet/FileSizeLimit.h"
#include "scanlet/PortMap.h"

#include <QApplication>

int main(int argc, char** argv)
{
    scanlet::failWritesPastTheFileSizeLimit();
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    QApplication app(argc, argv);
    csp2::library().setPortMap(scanlet::portMap());
    return runScanlet(app, csp2ProcAddress);
}
