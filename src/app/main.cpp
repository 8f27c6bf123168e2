#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm MainForm(ScannerLibrary::bind(csp2ProcAddress), desktop);
    MainForm.show();
    app.exec();
    return 0;
}
