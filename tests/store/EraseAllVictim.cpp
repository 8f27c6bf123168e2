// Runs Erase all on the barcode table with the grid shown, answering OK, so that a test can
// kill it in the middle.
#include "BoundGrid.h"
#include "ModalAnswer.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    testsupport::boundGrid(form);
    form.show();
    ModalAnswer confirm(testsupport::clickButton(QMessageBox::Ok));
    form.Button3Click();
    return 0;
}
