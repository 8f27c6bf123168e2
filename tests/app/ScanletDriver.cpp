// Runs start-up exactly as the program does, bound to the recording double, and acts on the
// window as a user would. argv[1]: exit-button, exit-menu, broken-library (a library that lacks
// ordinal 9), wait (the window does nothing), about (the About box stays open), open-port
// (the real scanner library opens COM1 as the program maps it) or extract-erase (then extracts,
// erases the scanner and exits). Prints each error box's text, accepts it, and prints what
// start-up returned.
#include "RecordingScanner.h"
#include "app/Startup.h"
#include "app/TMainForm.h"
#include "csp2/Context.h"
#include "scanlet/PortMap.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string scenario = argc > 1 ? argv[1] : "";
    RecordingScanner scanner;
    ScannerLibrary::ProcAddress library = scanner.resolver();
    if (scenario == "broken-library")
        library = [inner = library](int32_t ordinal) { return ordinal == 9 ? nullptr : inner(ordinal); };
    const bool realPort = scenario == "open-port" || scenario == "extract-erase";
    if (realPort) {
        csp2::library().setPortMap(scanlet::portMap());
        library = csp2ProcAddress;
    }

    QTimer user;
    bool acted = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box: %s | %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
            std::fflush(stdout);
            box->accept();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TMainForm*>(window);
            if (!form || !form->isVisible() || acted)
                continue;
            std::printf("window shown\n");
            std::fflush(stdout);
            acted = scenario == "wait" || scenario == "about" || realPort;
            if (scenario == "exit-button")
                form->findChild<QAbstractButton*>("btnExit")->click();
            else if (scenario == "exit-menu")
                form->findChild<QAction*>("Exit1")->trigger();
            else if (scenario == "about")
                QTimer::singleShot(0, form->findChild<QAction*>("About1"), &QAction::trigger);
            else if (realPort) {
                form->findChild<QAbstractButton*>("btnOpen")->click();
                if (scenario == "extract-erase") {
                    form->findChild<QAbstractButton*>("btnUpload")->click();
                    form->findChild<QAbstractButton*>("btnClear")->click();
                }
                std::printf("%s\n", qPrintable(form->findChild<QPlainTextEdit*>("Memo1")->toPlainText()));
                std::fflush(stdout);
                if (scenario == "extract-erase")
                    form->findChild<QAbstractButton*>("btnExit")->click();
            }
        }
    });
    user.start(10);

    const int status = runScanlet(app, library);
    std::printf("start-up returned %d\n", status);
    return status;
}
