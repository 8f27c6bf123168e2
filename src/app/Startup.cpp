#include "app/Startup.h"

#include "about/Tabout.h"
#include "app/ApplicationTitle.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "scanlet/StopSignals.h"
#include "scanner/TdlgTime.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <exception>

namespace
{
void showStartupError(const QString& text)
{
    QMessageBox::critical(nullptr, applicationTitle(), text);
}
} // namespace

int runScanlet(QApplication& app, const ScannerLibrary::ProcAddress& scannerLibrary)
{
    // SIGTERM and SIGINT leave as the close box does: every loop returns, modal ones too, and
    // the windows, the table and the scanner port are taken down in order. A handler that is
    // running finishes first.
    const scanlet::StopSignals stopSignals;
    QSocketNotifier stopNotifier(scanlet::StopSignals::descriptor(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    try {
        setApplicationTitle(kScanletTitle);
        Desktop desktop;
        TMainForm MainForm(ScannerLibrary::bind(scannerLibrary), desktop);
        TdlgTime dlgTime;
        Tabout about(desktop);
        MainForm.setDialogs(&dlgTime, &about);
        MainForm.show();
        app.exec();
    } catch (const std::exception& e) {
        showStartupError(QString::fromUtf8(e.what()));
    } catch (...) {
        showStartupError(QObject::tr("Scanlet could not start because of an error of unknown kind."));
    }
    return 0;
}
