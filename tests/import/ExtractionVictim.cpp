// Extracts the barcodes of the virtual scanner on COM1 (SCANLET_COM1) into the barcode table
// with the real main window, grid and all, so that a test can back the table up meanwhile.
// Exits 0 once the rows are stored, 1 if the port does not open.
#include "RealLibraryWindow.h"
#include "csp2/csp2.h"

#include <QAbstractButton>
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RealLibraryWindow window;
    TMainForm& form = window.form;
    form.show();
    form.findChild<QAbstractButton*>("btnOpen")->click();
    if (!form.portOpen) {
        std::fprintf(stderr, "COM1 did not open: %s\n", csp2LastErrorText());
        return 1;
    }
    form.findChild<QAbstractButton*>("btnUpload")->click();
    return 0;
}
