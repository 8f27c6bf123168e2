#include "app/TMainForm.h"
#include "reports/TCrystalReport.h"

#include <QString>

#include <string>

namespace
{

// A report that a command runs: its definition file and the title it prints.
struct ShippedReport {
    const char* fileName;
    const char* title;
};

constexpr ShippedReport BarcodeExport{"barcode export.rpt", "Barcode Export Report"};
constexpr ShippedReport BarcodeReport{"barcode report.rpt", "Barcode Report"};
constexpr ShippedReport BarcodesOnlyExport{"barcode only export.rpt", "Barcodes"};

// The wide strings are temporaries, released as each write returns; the control keeps copies.
std::u16string wide(const char* text)
{
    return QString::fromLocal8Bit(text).toStdU16String();
}

// A refused write throws out of here, so the writes after it are not made.
void runReport(TCrystalReport& report, const ShippedReport& shipped)
{
    report.setPropertyByDispId(TCrystalReport::ReportFileName, wide(shipped.fileName));
    report.setPropertyByDispId(TCrystalReport::ReportTitle, wide(shipped.title));
    report.setPropertyByDispId(TCrystalReport::Destination, std::uint32_t{0});
    report.setPropertyByDispId(TCrystalReport::SelectionFormula, std::u16string());
    report.setPropertyByDispId(TCrystalReport::Action, std::int16_t{1});
}

} // namespace

void TMainForm::createReportControl()
{
    CrystalReport1 = new TCrystalReport(this);
    connect(CrystalReport1, &TCrystalReport::exported, this,
            [this](const QString& fileName) { logLine("Exported the report to " + fileName); });
}

void TMainForm::Button1Click()
{
    runReport(*CrystalReport1, BarcodeExport);
}

void TMainForm::ExportBarcodes1Click()
{
    runReport(*CrystalReport1, BarcodeExport);
}

void TMainForm::Button2Click()
{
    runReport(*CrystalReport1, BarcodeReport);
}

void TMainForm::BarcodeReport1Click()
{
    runReport(*CrystalReport1, BarcodeReport);
}

void TMainForm::ExportBarcodesONLY1Click()
{
    runReport(*CrystalReport1, BarcodesOnlyExport);
}
