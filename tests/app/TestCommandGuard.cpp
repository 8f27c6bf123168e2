/*
 * Runs scanner commands on a real main window and looks at that window from inside the library
 * call. The scanner double answers by ordinal: setResult fixes what a call returns, and onCall
 * runs while the command is still waiting in it. From there the tests post input, read the
 * controls and panels, or report progress as the library would. What the hook recorded is compared
 * after the click has returned, so its starting values are chosen to fail if the hook never ran.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"

#include <QComboBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include "dataset/DBNavigator.h"

// A command has the window to itself: what the user does meanwhile is dropped, the window
// paints and shows progress while the scanner is waited on, and a failure says why.
class TestCommandGuard : public QObject
{
    Q_OBJECT
  private slots:
    void inputDuringACommandIsDropped();
    void controlsAreDisabledWhileTheCommandWaits();
    void theLogIsPaintedBeforeTheWait();
    void progressShowsInTheLastPanelAndIsCleared();
    void theLineMonitorLeavesTheLibraryAloneDuringAWait();
    void failedCallsShowTheLibrarysReason_data();
    void failedCallsShowTheLibrarysReason();
    void aLibraryWithoutReasonsLogsTheFailureLineAlone();

  private:
    static void show(WindowUnderTest& w)
    {
        // Paints, focus and posted input need an exposed window; the tests that only read the log
        // leave theirs hidden.
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    }
};

namespace
{

// Posts the click instead of sending it, so it waits in the queue as real input does until the
// window next processes events. The queue takes ownership of the events.
void postClick(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    // On the press the left button counts as held, and on the release no button is held any more.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    // Returning false lets the event go on to the widget. Returning true would swallow the paint
    // that is being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A second click on Extract during a long download once ran a second download afterwards and
// doubled the table without a word.
void TestCommandGuard::inputDuringACommandIsDropped()
{
    WindowUnderTest w;
    show(w);
    w.openPort();
    // The call reports one barcode, matching the single packet below, so one download gives one
    // row and a repeated one would show in both counts.
    w.scanner.setResult(20, 1);
    w.scanner.packets = {RecordingScanner::packet(2, "4006381333931")};
    w.scanner.onCall = [&](const ScannerCall& call) {
        // During the download the button gets a mouse click and a Space press, two separate ways
        // to start it again.
        if (call.ordinal == 20) {
            postClick(w.child("btnUpload"));
            QCoreApplication::postEvent(w.child("btnUpload"),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(w.child("btnUpload"),
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        }
    };
    w.click("btnUpload");
    // Turns the event loop for a while, so input that had survived the command would start its
    // second download before the calls are counted.
    QTest::qWait(50);
    QCOMPARE(w.scanner.callsOf(20).size(), std::size_t{1});
    QCOMPARE(w.store.rows().size(), 1);

    // After the command the window takes input again.
    w.scanner.onCall = nullptr;
    // The hook is gone by now, so this click posts nothing further and adds exactly one call.
    w.click("btnUpload");
    QCOMPARE(w.scanner.callsOf(20).size(), std::size_t{2});
}

void TestCommandGuard::controlsAreDisabledWhileTheCommandWaits()
{
    WindowUnderTest w;
    show(w);
    w.openPort();
    const QList<QWidget*> controls{w.child("btnUpload"), w.child("btnOpen"),  w.child("btnExit"),
                                   w.child("Button3"),   w.child("cbPortID"), w.child("DBNavigator1"),
                                   w.form.menuBar()};
    QList<bool> enabledDuring;
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    w.scanner.onCall = [&](const ScannerCall& call) {
        // Erasing reads the scanner first, so other ordinals arrive before this one. Without the
        // filter the list would hold more entries than there are controls.
        if (call.ordinal != 1)
            return;
        for (QWidget* control : controls)
            enabledDuring << control->isEnabled();
        if (const QCursor* cursor = QApplication::overrideCursor())
            cursorDuring = cursor->shape();
    };
    // The focus is set beforehand so that the last check can tell whether it comes back: a widget
    // loses the focus when it is disabled.
    w.child("btnClear")->setFocus();
    QTest::keyClick(w.child("btnClear"), Qt::Key_Space);
    // Expects one false for each of the seven controls. If the hook had not run, the list would be
    // empty and the comparison would fail.
    QCOMPARE(enabledDuring, QList<bool>(controls.size(), false));
    QCOMPARE(cursorDuring, Qt::WaitCursor);
    for (QWidget* control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(QApplication::focusWidget(), w.child("btnClear"));
}

// "Attempting UpLoad" used to show only once the whole download was over.
void TestCommandGuard::theLogIsPaintedBeforeTheWait()
{
    WindowUnderTest w;
    show(w);
    w.openPort();
    // Lets the paints left over from showing the window and opening the port finish, so they are
    // not counted as the command's.
    QTest::qWait(20);
    // A text edit paints on its viewport, so the counter has to watch that and not the edit
    // itself.
    PaintCounter counter(w.child<QPlainTextEdit>("Memo1")->viewport());
    // Tells the two failures apart: -1 means the call never came, 0 that it came before any paint.
    int paintsBeforeUpload = -1;
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 20)
            paintsBeforeUpload = counter.paints;
    };
    // A failed download will do, since the count is taken when the call begins.
    w.scanner.setResult(20, -8);
    w.click("btnUpload");
    QVERIFY2(paintsBeforeUpload > 0, qPrintable(QString::number(paintsBeforeUpload)));
}

void TestCommandGuard::progressShowsInTheLastPanelAndIsCleared()
{
    WindowUnderTest w;
    show(w);
    w.openPort();
    w.scanner.setResult(20, 3);
    for (const char* code : {"1", "2", "3"})
        w.scanner.packets.push_back(RecordingScanner::packet(2, code));
    QString duringDownload;
    QString duringLastRow;
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 20) {
            w.scanner.reportProgress(4321);
            duringDownload = w.form.statusPanel(4);
        } else if (call.ordinal == 9 && call.args.at(0) == 2) {
            // The first argument counts packets from 0, so 2 is the last of the three.
            duringLastRow = w.form.statusPanel(4);
        }
    };
    // Without a registered hook, reportProgress would have nobody to tell and the panel would stay
    // empty.
    QVERIFY(w.scanner.hasProgressHook());
    w.click("btnUpload");
    QCOMPARE(duringDownload, QString("4321 B"));
    QCOMPARE(duringLastRow, QString("1 of 3")); // written as often as the window paints, not every row
    QCOMPARE(w.form.statusPanel(4), QString());
    QCOMPARE(w.store.rows().size(), 3);
}

void TestCommandGuard::theLineMonitorLeavesTheLibraryAloneDuringAWait()
{
    WindowUnderTest w;
    show(w);
    w.openPort();
    auto* timer = w.form.findChild<QTimer*>("Timer1");
    // The loop below lasts at least 20 times 10 ms, so a 5 ms timer falls due many times while the
    // command waits.
    timer->setInterval(5);
    std::size_t callsInside = 0;
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal != 16)
            return;
        const std::size_t before = w.scanner.calls.size();
        for (int i = 0; i < 20; ++i) {
            // qSleep turns no event loop, so a tick could only get in through the progress report
            // that follows.
            QTest::qSleep(10);
            w.scanner.reportProgress(0);
        }
        // The count before was taken inside the hook, so the call being waited on is not part of
        // the difference.
        callsInside = w.scanner.calls.size() - before;
    };
    w.click("btnGetTime");
    QCOMPARE(callsInside, std::size_t{0});
    // Ordinal 4 is the line monitor's own call, which must come again once the command has ended.
    QTRY_VERIFY(!w.scanner.callsOf(4).empty()); // and ticks go on once the command is over
}

void TestCommandGuard::failedCallsShowTheLibrarysReason_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("log");
    // The reason is logged on a line of its own, indented by four spaces under the failure.
    const QString why = "    because of this";
    QTest::newRow("open") << "btnOpen" << 17 << -3 << QStringList{"Attempt to open COM1 Failed", why};
    QTest::newRow("upload") << "btnUpload" << 20 << -8 << QStringList{"Attempting UpLoad", "Upload Response -8", why};
    const QString reading = "Reading the scanner to make sure the barcode table holds its barcodes";
    // An erase logs its reading of the scanner before the attempt, so its expected lists are
    // longer than the others.
    QTest::newRow("erase") << "btnClear" << 1 << -11
                           << QStringList{reading, "Attempting Clear Cmd", "Clear Response -11", why};
    QTest::newRow("set time") << "btnSetTime" << 29 << -9 << QStringList{"Set Time Response -9", why};
    QTest::newRow("success says nothing more")
        << "btnClear" << 1 << 0 << QStringList{reading, "Attempting Clear Cmd", "Clear Response 0"};
}

void TestCommandGuard::failedCallsShowTheLibrarysReason()
{
    QFETCH(QString, button);
    QFETCH(int, ordinal);
    QFETCH(int, result);
    QFETCH(QStringList, log);
    WindowUnderTest w;
    w.openPort();
    w.scanner.setResult(ordinal, result);
    // Set in every row, the successful one included, which proves that the reason is logged only
    // for a failure.
    w.scanner.lastError = "because of this";
    // Presses Return in a box if the command opens one. Not every row has to, so the test does not
    // check that it was answered.
    ModalAnswer ok([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    w.click(qPrintable(button));
    QCOMPARE(w.log(), log);
}

// A vendor's library has no last-error entry point: a failed call logs its own line, no reason under it.
void TestCommandGuard::aLibraryWithoutReasonsLogsTheFailureLineAlone()
{
    TempBarcodeStore store;
    RecordingScanner scanner;
    // Set before the form is given the library, so the window meets one without the optional entry
    // points from the start. The parts are built by hand here to leave room for this step.
    scanner.optionalEntryPoints = false;
    RecordingDesktop desktop;
    TMainForm form(scanner.library(), desktop);
    scanner.setResult(17, -3);
    QTest::mouseClick(form.findChild<QWidget*>("btnOpen"), Qt::LeftButton);
    // Compares the whole log, so an empty or indented second line would fail as well.
    QCOMPARE(form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QString("Attempt to open COM1 Failed"));
    QVERIFY(!scanner.hasProgressHook());
}

QTEST_MAIN(TestCommandGuard)
#include "TestCommandGuard.moc"
