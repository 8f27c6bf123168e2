// Runs start-up exactly as the program does, bound to the recording double, and acts on the
// window as a user would. argv[1]: exit-button, exit-menu, broken-library (a library that
// lacks ordinal 9), edit-then-exit / edit-then-close (types into the first cell of the grid
// and leaves it open, then presses Exit or closes the window), wait (the window does nothing),
// about (the About box stays open), open-port (the real scanner library opens COM1 as the
// program maps it) or extract-erase (then extracts, erases the scanner and exits). Prints each
// error box's text, accepts it, prints the log when the window shows, and prints what start-up
// returned, and the desktop entry the application names (as Wayland gets it).
#include "RecordingScanner.h"
#include "app/Startup.h"
#include "app/TMainForm.h"
#include "csp2/Context.h"
#include "scanlet/PortMap.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableView>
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

    bool edited = false;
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
            if (edited)
                continue;
            std::printf("window shown\n");
            std::printf("desktop file: %s\n", qPrintable(QGuiApplication::desktopFileName()));
            for (const QString& line : form->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n'))
                if (!line.isEmpty())
                    std::printf("log: %s\n", qPrintable(line));
            std::fflush(stdout);
            acted = scenario == "wait" || scenario == "about" || realPort;
            if (scenario.starts_with("edit-then-")) {
                auto* grid = form->findChild<QTableView*>("DBGrid1");
                const QModelIndex cell = grid->model()->index(0, 0);
                grid->setCurrentIndex(cell);
                grid->edit(cell);
                auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
                if (!editor)
                    continue;
                editor->setText("edited");
                edited = true;
                // From a timer of its own: this one must go on answering the boxes meanwhile.
                QTimer::singleShot(0, form, [form, scenario] {
                    if (scenario == "edit-then-exit")
                        form->findChild<QAbstractButton*>("btnExit")->click();
                    else
                        form->close();
                    if (form->isVisible()) {
                        std::printf("still open\n");
                        std::fflush(stdout);
                        QApplication::exit(0);
                    }
                });
            } else if (scenario == "exit-button")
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
