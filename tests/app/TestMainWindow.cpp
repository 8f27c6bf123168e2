/*
 * Compares the main window with its design and then uses it as a user would, by mouse, keyboard
 * and menu. The expected texts, rectangles and orders are written out here, so a deliberate change
 * to the window has to be made in these tables too. Each test builds its own window with its own
 * store and doubles, and finds the controls by object name. The row count and the ticks arrive
 * through the event loop, so they are waited for. A box is answered by a ModalAnswer that must
 * exist before the action that opens it.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"
#include "app/ApplicationTitle.h"

#include "dataset/DBNavigator.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

// Texts and positions can be read from a hidden window. Tests on focus and menu keys wait until
// the window is active, because key focus follows activation.
class TestMainWindow : public QObject
{
    Q_OBJECT
  private slots:
    void freshStart();
    void controls_data();
    void controls();
    void fontsAndColours();
    void tabOrder();
    void tabLeavesTheGrid();
    void menu();
    void clientAreaAndStatusBar();
    void tabMovesThroughNavigatorAndLeavesTheLog();
    void accessibleNames();
    void menuKeys_data();
    void menuKeys();
    void datasetBoxesCarryTheToolsCaption();
    void rowCountIsKeptCurrent();
    void rowCountOfALongTableArrivesFromTheBackground();
    void logo();
    void handlerErrorIsShownAndWindowGoesOn();
    void ticksRunWhileModalWindowIsOpen();
};

// What a user sees once the window is up and the event loop has turned: the row count has
// arrived, and panel 1 stays empty until the first tick.
void TestMainWindow::freshStart()
{
    WindowUnderTest w;
    auto* timer = w.form.findChild<QTimer*>("Timer1");
    QVERIFY(timer && timer->isActive());
    // Starts listening before the window shows, so a tick that comes while it is being exposed is
    // not missed.
    const QSignalSpy ticks(timer, &QTimer::timeout);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTRY_COMPARE(w.form.statusPanel(0), QString("0 rows"));
    QCOMPARE(w.log(), QStringList{});
    QCOMPARE(w.child<QComboBox>("cbPortID")->currentText(), QString("COM1"));
    QCOMPARE(w.form.portIndex, 0);
    QVERIFY(!w.form.portOpen);
    // Either text is right for panel 1, depending on whether the first second has already passed:
    // if showing took 1.2 seconds, one tick was seen and "CTS: -" is expected.
    const QStringList panels{"0 rows", ticks.isEmpty() ? "" : "CTS: -", "No Open Port", "Scanlet Bar Code Extraction",
                             ""};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(w.form.statusPanel(i), panels[i]);
    QCOMPARE(timer->interval(), 1000);
    // No port is open, so neither start-up nor a tick may have called the library.
    QVERIFY(w.scanner.calls.empty());
    QCOMPARE(w.form.windowTitle(), QString("Scanlet - CS1504 Bar Code Extraction Software"));
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    // The object name doubles as the row's tag, so a failure names the control.
    const auto row = [](const char* name, const char* text, QRect geometry) {
        QTest::newRow(name) << QString(name) << QString(text) << geometry;
    };
    // Left, top, width and height inside the central widget, so the menu bar's height plays no
    // part.
    row("Label3", "Scanlet", {280, 8, 80, 27});
    row("Label2", "CS1504 Bar Code Extraction Software", {208, 36, 266, 17});
    row("Image1", "", {576, 8, 73, 57});
    row("Label1", "Comm Port", {16, 48, 51, 14});
    row("btnOpen", "Open", {104, 72, 75, 25});
    row("DBNavigator1", "", {232, 72, 420, 25});
    row("Memo1", "", {16, 104, 193, 145});
    row("DBGrid1", "", {232, 104, 425, 273});
    row("btnUpload", "Extract Barcodes from CS1504", {16, 256, 193, 25});
    row("btnClear", "Erase Barcodes from Memory", {16, 288, 193, 25});
    row("btnGetTime", "Get Time", {16, 320, 81, 25});
    row("btnSetTime", "Set Time", {128, 320, 81, 25});
    row("Button1", "Export Barcodes", {16, 352, 193, 25});
    row("Button2", "Barcode Report", {16, 384, 193, 25});
    row("Button3", "Erase all", {336, 384, 73, 25});
    row("btnExit", "Exit", {488, 384, 75, 25});
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    WindowUnderTest w;
    QWidget* widget = w.child(qPrintable(name));
    QCOMPARE(widget->pos(), geometry.topLeft());
    // A picture is a QLabel too, but its row has no text, so it goes to the exact size check
    // below.
    if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty()) {
        // Caption labels grow to their text when the font renders wider than the definition's.
        QVERIFY(label->width() >= geometry.width() && label->height() >= geometry.height());
        // If "Comm Port" renders 60 pixels wide, its label must be at least 60 and not just the 51
        // of its row.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    } else {
        QCOMPARE(widget->size(), geometry.size());
    }
    // The positions above are relative to the parent, so they mean what the table says only for
    // direct children of the central widget.
    QCOMPARE(widget->parentWidget(), w.form.centralWidget());
    // The grid, the log and the navigator are neither buttons nor labels, so their empty text is
    // not compared.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
}

void TestMainWindow::fontsAndColours()
{
    WindowUnderTest w;
    // Fonts and colours from a style are applied on polishing, which normally happens when a
    // window is shown. This one stays hidden, so the window and then each widget are polished by
    // hand.
    w.form.ensurePolished();
    const auto polished = [&](const char* name) {
        QWidget* widget = w.child(name);
        widget->ensurePolished();
        return widget;
    };
    QCOMPARE(polished("btnOpen")->font().family(), QString("Arial"));
    QCOMPARE(polished("btnOpen")->font().pixelSize(), 11);
    QCOMPARE(polished("Memo1")->font().pixelSize(), 11);
    QWidget* title = polished("Label3");
    QCOMPARE(title->font().pixelSize(), 24);
    QCOMPARE(title->font().family(), QString("Arial"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::red));
    QWidget* subtitle = polished("Label2");
    QCOMPARE(subtitle->font().pixelSize(), 15);
    QVERIFY(subtitle->font().bold() && subtitle->font().italic());
    QCOMPARE(subtitle->palette().color(QPalette::WindowText), QColor(Qt::blue));

    auto* box = w.child<QComboBox>("cbPortID");
    QVERIFY(box->isEditable());
    // The port box has no row in the table of controls, so its place and width are checked here;
    // its height is not compared.
    QCOMPARE(box->geometry().topLeft(), QPoint(16, 72));
    QCOMPARE(box->width(), 81);
    QCOMPARE(box->count(), 16);
    // Index 0 is COM1 and index 15 is COM16, so an index is always one less than the port's
    // number.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(box->itemText(i), QString("COM%1").arg(i + 1));
}

void TestMainWindow::tabOrder()
{
    WindowUnderTest w;
    const QStringList order{"btnOpen", "btnClear",     "btnUpload", "btnExit", "cbPortID", "btnGetTime", "btnSetTime",
                            "DBGrid1", "DBNavigator1", "Memo1",     "Button1", "Button3",  "Button2"};
    // Compares neighbours, so the 13 names give 12 steps and the loop stops before the last one.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = w.child(qPrintable(order[i]))->nextInFocusChain();
        // Composite controls (the navigator's buttons) may come between; skip their children.
        const QWidget* expected = w.child(qPrintable(order[i + 1]));
        // Stops at the first widget placed directly on the central widget. If that is not the
        // expected one, the comparison below fails with both names.
        while (next != expected && next->parentWidget() != w.form.centralWidget())
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i + 1]);
    }
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QCOMPARE(QApplication::focusWidget(), w.child("btnOpen"));
}

// Tab and Shift+Tab leave the grid for the next and the previous control; the arrow keys move
// between its cells. Tab reaches Export Barcodes from it.
void TestMainWindow::tabLeavesTheGrid()
{
    // A second row and further columns give the grid cells that Tab could move to if it were not
    // passed on.
    WindowUnderTest w(
        [](TempBarcodeStore& store) { store.exec("INSERT INTO output VALUES ('1', 'A', 't'), ('2', 'B', 't')"); });
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    auto* grid = w.child<QAbstractItemView>("DBGrid1");
    // Puts the focus and the current cell back to the start each time, so the two directions are
    // tested from the same place.
    const auto fromGrid = [&](Qt::KeyboardModifiers modifiers) {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    };
    QWidget* next = fromGrid(Qt::NoModifier);
    QVERIFY(next != grid);
    // The focus lands on one of the navigator's buttons, not on the navigator itself, so its
    // ancestor is checked.
    QVERIFY(w.child("DBNavigator1")->isAncestorOf(next));
    // Set Time comes just before the grid in the tab order.
    QCOMPARE(fromGrid(Qt::ShiftModifier), w.child("btnSetTime"));

    grid->setFocus();
    // The current cell is still the first one, as the helper left it, so one step right gives
    // column 1 of row 0.
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
    QCOMPARE(QApplication::focusWidget(), grid);

    fromGrid(Qt::NoModifier);
    // With ten navigator buttons and the log on the way, at most 11 presses are needed. The limit
    // of 20 ends the loop if Tab never arrives.
    for (int presses = 0; presses < 20 && QApplication::focusWidget() != w.child("Button1"); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.child("Button1"));
}

void TestMainWindow::menu()
{
    WindowUnderTest w;
    // An empty string stands for a separator, whose action has no text.
    const QList<QPair<QString, QStringList>> expected{
        {"File", {"Skip Barcodes Already in the Table", "", "Exit"}},
        {"Reports", {"Export Barcode Information", "Export Barcodes ONLY", "Barcode Report"}},
        {"Browse", {"Find Barcodes..."}}, // the browse window's, before Help
        {"Help", {"Contents", "Check for updates", "About..."}},
    };
    const QList<QAction*> menus = w.form.menuBar()->actions();
    // Has to come before the loop, which uses one index for both lists.
    QCOMPARE(menus.size(), expected.size());
    for (qsizetype m = 0; m < menus.size(); ++m) {
        QCOMPARE(menus[m]->text(), expected[m].first);
        QStringList items;
        for (QAction* item : menus[m]->menu()->actions())
            items << item->text();
        QCOMPARE(items, expected[m].second);
    }
}

void TestMainWindow::clientAreaAndStatusBar()
{
    WindowUnderTest w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    const int menuHeight = w.form.menuBar()->height();
    QCOMPARE(w.form.width(), 677);
    // The menu bar's height varies with font and style, so it is taken off before comparing with
    // the designed 435.
    QCOMPARE(w.form.height() - menuHeight, 435);
    // Equal minimum and maximum mean that the window cannot be resized.
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    QStatusBar* bar = w.form.statusBar();
    QCOMPARE(bar->height(), 19);
    // bottom() is the last row inside the rectangle, one less than top plus height, hence the
    // minus 1.
    QCOMPARE(bar->geometry().bottom(), w.form.height() - 1);
    QCOMPARE(w.form.centralWidget()->height(), 435 - 19);
    // Edge to edge from the left end, as the panel widths 100, 100, 100, 170 and 50 put them.
    const QRect panels[] = {{0, 0, 100, 19}, {100, 0, 100, 19}, {200, 0, 100, 19}, {300, 0, 170, 19}, {470, 0, 50, 19}};
    for (int i = 0; i < 5; ++i) {
        auto* panel = bar->findChild<QLabel*>(QString("sBar1Panel%1").arg(i));
        QVERIFY(panel);
        QCOMPARE(panel->geometry(), panels[i]);
    }
}

// Tab leaves the log instead of typing a tab into it, and passes through the navigator's
// buttons between the grid and the log.
void TestMainWindow::tabMovesThroughNavigatorAndLeavesTheLog()
{
    WindowUnderTest w;
    w.store.exec("INSERT INTO output VALUES ('a', 'EAN-13', 't')");
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    auto* navigator = w.child<dataset::DBNavigator>("DBNavigator1");
    // The navigator's buttons may be enabled only after the event loop has turned, and a disabled
    // button cannot take the focus.
    QTRY_VERIFY(navigator->button(dataset::DBNavigator::Button::Insert)->isEnabled());

    QStringList visited;
    navigator->firstButton()->setFocus(Qt::TabFocusReason);
    if (!navigator->firstButton()->hasFocus()) // disabled on the first row: start from Insert
        navigator->button(dataset::DBNavigator::Button::Insert)->setFocus(Qt::TabFocusReason);
    // Collects the buttons that Tab stops at and ends when the focus leaves the navigator. It
    // tests for null first, as no widget has the focus while the application is inactive.
    while (QApplication::focusWidget() && QApplication::focusWidget()->parentWidget() == navigator) {
        visited << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Tab skips disabled buttons, so the test asks for two names rather than the full list.
    QVERIFY2(visited.contains("Insert") && visited.contains("Refresh"), qPrintable(visited.join(' ')));
    QCOMPARE(QApplication::focusWidget(), w.child("Memo1"));

    w.log(); // the log is empty; Tab must not put a tab character in it
    QTest::keyClick(w.child("Memo1"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.child("Button1"));
    QCOMPARE(w.child<QPlainTextEdit>("Memo1")->toPlainText(), QString());
}

void TestMainWindow::accessibleNames()
{
    WindowUnderTest w;
    // Asks for the name that a screen reader would be given, which the log and the grid do not
    // show on screen. A widget without an accessible interface gives an empty name and so fails.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    QCOMPARE(name(w.child("Memo1")), QString("Log"));
    QCOMPARE(name(w.child("DBGrid1")), QString("Barcodes"));
    QCOMPARE(name(w.child("cbPortID")), QString("Comm Port"));
    auto* navigator = w.child<dataset::DBNavigator>("DBNavigator1");
    // In the order of the navigator's Button values, since the loop below turns its index into
    // one.
    const QStringList spoken{"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};
    for (int i = 0; i < dataset::DBNavigator::buttonCount; ++i)
        QCOMPARE(name(navigator->button(static_cast<dataset::DBNavigator::Button>(i))), spoken[i]);
}

// Alt+F, Alt+R and Alt+H open their menus although the captions have no '&'; F1 is Contents
// and Ctrl+Q is Exit.
void TestMainWindow::menuKeys_data()
{
    // The key travels through the table as an int and is turned back into a Qt::Key in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << "File1";
    QTest::newRow("Alt+R") << int(Qt::Key_R) << "Reports1";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "Help1";
}

void TestMainWindow::menuKeys()
{
    QFETCH(int, key);
    QFETCH(QString, menu);
    WindowUnderTest w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QTest::keyClick(&w.form, Qt::Key(key), Qt::AltModifier);
    auto* opened = w.form.findChild<QMenu*>(menu);
    // The menu may open only after further events, so it is waited for.
    QTRY_VERIFY(opened->isVisible());
    // An open menu takes the keys that are typed, so it is closed before F1 is tried.
    opened->close();

    // Only read, because pressing it would run Exit in the middle of the test.
    QCOMPARE(w.child<QAction>("Exit1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QTest::keyClick(&w.form, Qt::Key_F1);
    QCOMPARE(w.desktop.calls.size(), 1u);
    QCOMPARE(w.desktop.calls.front().service, QString("openDocument"));
}

// The grid's and navigator's own boxes carry the caption of the tool's.
void TestMainWindow::datasetBoxesCarryTheToolsCaption()
{
    WindowUnderTest w;
    w.store.exec("INSERT INTO output VALUES ('a', 'EAN-13', 't')");
    // The row was written straight into the store, so the open dataset has to read the table again
    // to see it.
    w.form.targetOutput->Refresh();
    auto* navigator = w.child<dataset::DBNavigator>("DBNavigator1");
    QTRY_VERIFY(navigator->button(dataset::DBNavigator::Button::Delete)->isEnabled());
    QString caption;
    ModalAnswer answer([&](QWidget* modal) {
        caption = modal->windowTitle();
        // clickButton returns a function, which is applied to the box at once. Cancel refuses the
        // deletion, so the row must still be there at the end.
        testsupport::clickButton(QMessageBox::Cancel)(modal);
    });
    navigator->button(dataset::DBNavigator::Button::Delete)->click();
    QVERIFY(answer.answered());
    QCOMPARE(caption, QString(kScanletTitle));
    QCOMPARE(w.store.rows().size(), 1);
}

void TestMainWindow::logo()
{
    WindowUnderTest w;
    auto* image = w.child<QLabel>("Image1");
    const QPixmap logo = image->pixmap();
    // The picture is 68 high and its label 57. With scaling off it keeps its proportions, and 11
    // rows of it do not fit.
    QCOMPARE(logo.size(), QSize(73, 68));
    QVERIFY(!image->hasScaledContents());
}

void TestMainWindow::handlerErrorIsShownAndWindowGoesOn()
{
    // The error box is expected to carry this title as its caption.
    setApplicationTitle(kScanletTitle);
    WindowUnderTest w;
    // Throws from inside the library call that opens the port, so the exception passes through the
    // window's own click handler.
    w.scanner.onCall = [](const ScannerCall& call) {
        if (call.ordinal == 17)
            throw std::runtime_error("the port driver broke");
    };
    QString caption;
    QString text;
    ModalAnswer answer1([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    // Returns only after the callback has accepted the box, so the texts it recorded can be
    // compared straight away.
    w.click("btnOpen");
    QCOMPARE(text, QString("the port driver broke"));
    QCOMPARE(caption, QString(kScanletTitle));

    w.scanner.onCall = nullptr;
    // The same button must work again, which shows that the failure did not leave the window held
    // by the first command.
    w.click("btnOpen");
    QVERIFY(w.form.portOpen);
    QCOMPARE(w.log().last(), QString("COM1 Opened"));
}

void TestMainWindow::ticksRunWhileModalWindowIsOpen()
{
    WindowUnderTest w;
    w.openPort();
    // The tick reads the line through ordinal 4, and the result 1 is what turns panel 1 to "CTS:
    // Set".
    w.scanner.setResult(4, 1);
    // Shortens the wait: 100 intervals fit into the 2000 ms allowed below, where the usual
    // one-second interval leaves room for two at most.
    w.form.findChild<QTimer*>("Timer1")->setInterval(20);
    bool sawTick = false;
    ModalAnswer answer2([&](QWidget* modal) {
        // Turns the event loop while the box is still open, so the timer can only have fired
        // beside the modal window.
        sawTick = QTest::qWaitFor([&] { return w.form.statusPanel(1) == "CTS: Set"; }, 2000);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    w.click("btnSetTime");
    QVERIFY(sawTick);
    // One beep in all, however many ticks ran while the box was open.
    QCOMPARE(w.desktop.beepCount(), 1);
}

void TestMainWindow::rowCountIsKeptCurrent()
{
    WindowUnderTest w;
    // Waits for the first count, so the later texts can only come from the changes made below.
    QTRY_COMPARE(w.form.statusPanel(0), QString("0 rows"));
    w.openPort();
    w.scanner.setResult(20, 2);
    w.scanner.packets = {RecordingScanner::packet(2, "1"), RecordingScanner::packet(2, "2")};
    w.click("btnUpload");
    QTRY_COMPARE(w.form.statusPanel(0), QString("2 rows"));
    // Called on the dataset itself, so no box asks for confirmation.
    w.form.targetOutput->Delete();
    // A single row is written without the plural "s".
    QTRY_COMPARE(w.form.statusPanel(0), QString("1 row"));
}

// A long table is counted in the background: the panel shows the exact count when it arrives,
// never the guess the table opened with (here 101,000, from the keys' range).
void TestMainWindow::rowCountOfALongTableArrivesFromTheBackground()
{
    TempBarcodeStore store;
    // Filled before the form is built, so the table is already long when the window opens it.
    store.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101000) "
               "INSERT INTO output SELECT i, 'EAN-13', 't' FROM n");
    // BETWEEN includes both ends, so 1000 rows go and 100,000 remain, while the keys still run
    // from 1 to 101,000. A guess from that range is therefore 1000 too high.
    store.exec("DELETE FROM output WHERE rowid BETWEEN 5001 AND 6000");
    RecordingScanner scanner;
    RecordingDesktop desktop;
    TMainForm form(scanner.library(), desktop);
    form.show();
    // Goes on polling until the count matches, so the text shown before it arrives does not fail
    // the test.
    QTRY_COMPARE(form.statusPanel(0), QString("100000 rows"));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
