#include "app/CommandLine.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    QApplication app(argc, argv);
    return runScanlet(app, csp2ProcAddress);
}
