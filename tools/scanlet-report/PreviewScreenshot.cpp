// report-preview-screenshot DEFINITION OUT.png: opens the preview on the display and saves a
// screenshot of the screen, for looking at the preview under Xvfb.
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportRunner.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/ScanletReports.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: report-preview-screenshot DEFINITION OUT.png\n");
        return 2;
    }
    scanlet::useScanletAliases();
    scanlet::useScanletReportFolder();
    // A QPointer becomes null when its window is destroyed elsewhere, so the delete at the end
    // can't hit a window that is already gone.
    QPointer<reportengine::PreviewWindow> preview;
    try {
        preview = reportengine::runReport({args[1], {}, reportengine::Destination::Preview, {}, {}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report-preview-screenshot: %s\n", e.what());
        return 1;
    }
    preview->move(0, 0);
    // Stays 1 if the event loop ends before the timer fires, so a run without a saved picture
    // counts as a failure.
    int status = 1;
    // The timer fires only inside exec(), which gives the window 1.5 seconds to be drawn. The
    // lambda holds status and args by reference; both outlive the loop.
    QTimer::singleShot(1500, [&] {
        status = QGuiApplication::primaryScreen()->grabWindow(0).save(args[2]) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    // The window has to go before app does, as no widget may outlive the QApplication.
    delete preview;
    return status;
}
