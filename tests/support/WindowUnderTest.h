#pragma once

#include "RecordingDesktop.h"
#include "RecordingScanner.h"
#include "TempBarcodeStore.h"
#include "about/Tabout.h"
#include "app/TMainForm.h"
#include "scanner/TdlgTime.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <functional>
#include <vector>

// What handler tests compare with the double's records: buffer bytes and the ordinals called.
using Bytes = std::vector<unsigned char>;
using Ordinals = std::vector<int32_t>;
Q_DECLARE_METATYPE(Bytes)

// The real main window bound to the recording double and a barcode table of its own, with the
// set-time dialog and the About box, as start-up builds them.
struct WindowUnderTest {
    TempBarcodeStore store;
    bool storePrepared = false;
    RecordingScanner scanner;
    RecordingDesktop desktop;
    // What the set-time dialog takes for now.
    QDateTime now{QDate(2026, 12, 18), QTime(10, 20, 30)};
    TdlgTime dlgTime{nullptr, [this] { return now; }};
    Tabout about{desktop};
    TMainForm form{scanner.library(), desktop};

    // prepare, if any, works on the table before the window opens it.
    explicit WindowUnderTest(const std::function<void(TempBarcodeStore&)>& prepare = {})
        : storePrepared(prepare ? (prepare(store), true) : false)
    {
        form.setDialogs(&dlgTime, &about);
    }

    template <typename Widget = QWidget> Widget* child(const char* name)
    {
        auto* widget = form.findChild<Widget*>(name);
        if (!widget)
            qFatal("the main window has no %s", name);
        return widget;
    }

    void click(const char* button) { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }

    QStringList log()
    {
        const QString text = child<QPlainTextEdit>("Memo1")->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split('\n');
    }

    // Escape pressed while the next upload waits on the scanner: the window hears it at its next
    // paint, and the double then fails the upload as the library does when its wait is cancelled.
    void escapeDuringNextUpload()
    {
        scanner.onCall = [this, pending = true](const ScannerCall& call) mutable {
            if (call.ordinal != 20 || !pending)
                return;
            pending = false;
            QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QTest::qSleep(40); // the window paints, and takes its keys, every few tens of milliseconds
            scanner.reportProgress(100);
            if (scanner.cancelled)
                scanner.queueResult(20, Csp2ErrCancelled);
        };
    }

    // Opens the port through the Open button with the double answering success.
    void openPort()
    {
        scanner.queueResult(17, 0);
        click("btnOpen");
        scanner.calls.clear();
        child<QPlainTextEdit>("Memo1")->clear();
    }
};
