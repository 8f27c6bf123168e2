/*
 * Sets up a console Qt application and hands its arguments, minus the program name, to
 * runScanletDb, whose result becomes the process's exit status.
 */
#include "ScanletDb.h"
#include "scanlet/FileSizeLimit.h"
#include "scanlet/version.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    scanlet::failWritesPastTheFileSizeLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("scanlet-db");
    QCoreApplication::setApplicationVersion(SCANLET_VERSION);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runScanletDb(QCoreApplication::arguments().mid(1), out, err);
}
