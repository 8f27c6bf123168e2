#include "app/Startup.h"

#include "about/Tabout.h"
#include "app/ApplicationTitle.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "scanlet/StopSignals.h"
#include "scanner/TdlgTime.h"

#include "scanlet/version.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>

#include <exception>

namespace
{
void showStartupError(const QString& text)
{
    QMessageBox::critical(nullptr, applicationTitle(), text);
}

// The window's class is the application's name, which the desktop entry's StartupWMClass
// names, and the entry's own name goes to Wayland: so the desktop shows Scanlet's icon.
void setIdentity()
{
    QApplication::setApplicationName(QStringLiteral("scanlet"));
    QApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCANLET_APP_ID));
}

// Once the main window has registered the logo.
void setWindowIcon()
{
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SCANLET_APP_ID), QIcon(":/icons/scanlet-logo.jpg")));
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
        setIdentity();
        setApplicationTitle(kScanletTitle);
        Desktop desktop;
        TMainForm MainForm(ScannerLibrary::bind(scannerLibrary), desktop);
        TdlgTime dlgTime;
        Tabout about(desktop);
        MainForm.setDialogs(&dlgTime, &about);
        setWindowIcon();
        MainForm.show();
        app.exec();
    } catch (const std::exception& e) {
        showStartupError(QString::fromUtf8(e.what()));
    } catch (...) {
        showStartupError(QObject::tr("Scanlet could not start because of an error of unknown kind."));
    }
    return 0;
}
