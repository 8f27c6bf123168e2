#include "app/Startup.h"

#include "about/Tabout.h"
#include "app/ApplicationTitle.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "scanner/TdlgTime.h"

#include <QApplication>
#include <QMessageBox>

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
