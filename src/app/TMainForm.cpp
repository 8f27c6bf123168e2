#include "app/TMainForm.h"

#include "ui_TMainForm.h"

TMainForm::TMainForm(const ScannerLibrary& scanner, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TMainForm>()), m_scanner(scanner), m_desktop(desktop)
{
    m_ui->setupUi(this);
    openStore();
    createReportControl();
    bindHandlers();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::setDialogs(TdlgTime* dlgTime, Tabout* about)
{
    m_dlgTime = dlgTime;
    m_about = about;
}

void TMainForm::logLine(const QString&) {}
void TMainForm::setStatusPanel(int, const QString&) {}
QString TMainForm::statusPanel(int) const { return {}; }
void TMainForm::bindHandlers() {}
void TMainForm::FormCreate() {}
void TMainForm::btnExitClick() {}
void TMainForm::Exit1Click() {}
void TMainForm::cbPortIDChange() {}
void TMainForm::btnOpenClick() {}
void TMainForm::Timer1Timer() {}
void TMainForm::btnUploadClick() {}
void TMainForm::btnClearClick() {}
void TMainForm::btnGetTimeClick() {}
void TMainForm::btnSetTimeClick() {}
