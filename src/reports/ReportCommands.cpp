#include "app/TMainForm.h"

void TMainForm::createReportControl() {}
void TMainForm::Button1Click() {}
void TMainForm::Button2Click() {}
void TMainForm::ExportBarcodes1Click() {}
void TMainForm::BarcodeReport1Click() {}
void TMainForm::ExportBarcodesONLY1Click() {}
