/*
 * Works the port controls by key presses, clicks and timer ticks, and checks what reaches the
 * scanner, the log and the status panels. Picking or typing a port sets portIndex and logs the
 * name, Open passes that index to ordinal 17, and a result of 0 opens the link that the timer and
 * the other commands need before they call the scanner. Panel 2 names the open port, and panel 1
 * shows the CTS state that a tick reads through ordinal 4. Names count from 1 and indexes from 0,
 * so COM3 is index 2.
 */
#include "WindowUnderTest.h"
#include "scanner/PortBox.h"
#include "scanner/PortDevices.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

// The port box, Open, the line monitor and the refusals of the scanner commands.
class TestPortCommands : public QObject
{
    Q_OBJECT
  private slots:
    void openWithoutTouchingBoxOpensCom1();
    void pickingCom3LogsItAndOpenPassesIndex2();
    void failedSecondOpenClosesTheLink();
    void changingPortAfterOpenKeepsLink();
    void typedTextMatchingNoItem();
    void typedTextMatchingAnItem();
    void lineMonitor_data();
    void lineMonitor();
    void portBoxShowsPresentDevices();
    void presentDevicesFollowTheLibrarysMapping();
    void refusalWhileNoPortIsOpen_data();
    void refusalWhileNoPortIsOpen();

  private:
    static void pickItem(WindowUnderTest& w, int index);
    // Fires the timer's signal by name, so a test decides itself when the line is read and does
    // not wait for the interval.
    static void tick(WindowUnderTest& w) { QMetaObject::invokeMethod(w.form.findChild<QTimer*>("Timer1"), "timeout"); }
};

// As a user does: open the list and choose the item with the keyboard.
void TestPortCommands::pickItem(WindowUnderTest& w, int index)
{
    auto* box = w.child<QComboBox>("cbPortID");
    box->showPopup();
    QWidget* list = box->view();
    // Keeps the event loop running until the list is on screen, as the keys below are meant for a
    // visible list. If it never appears, only this helper returns and the calling test goes on.
    QTRY_VERIFY(list->isVisible());
    // The sign gives the direction: from index 0 to 2 is two presses of Down, from 4 to 2 two of
    // Up, and for the current item none.
    const int steps = index - box->currentIndex();
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    // The arrow keys only move the highlight and Return makes the choice, which is why picking
    // COM3 logs COM3 alone and not COM2 on the way.
    QTest::keyClick(list, Qt::Key_Return);
}

void TestPortCommands::openWithoutTouchingBoxOpensCom1()
{
    WindowUnderTest w;
    w.scanner.setResult(17, 0);
    w.click("btnOpen");
    QCOMPARE(w.scanner.ordinals(), std::vector<int32_t>{17});
    QCOMPARE(w.scanner.calls[0].args, std::vector<int32_t>{0});
    QVERIFY(w.form.portOpen);
    QCOMPARE(w.form.lastResponse, 0);
    QCOMPARE(w.log(), QStringList{"COM1 Opened"});
    QCOMPARE(w.form.statusPanel(2), QString("COM1 Open"));
}

void TestPortCommands::pickingCom3LogsItAndOpenPassesIndex2()
{
    WindowUnderTest w;
    pickItem(w, 2);
    QCOMPARE(w.form.portIndex, 2);
    QCOMPARE(w.log(), QStringList{"COM3"});
    QVERIFY(!w.form.portOpen);
    QCOMPARE(w.form.statusPanel(2), QString("No Open Port"));
    // Choosing a port sends nothing to the scanner; that waits for Open.
    QVERIFY(w.scanner.calls.empty());

    w.scanner.setResult(17, 0);
    w.click("btnOpen");
    QCOMPARE(w.scanner.calls.at(0).args, std::vector<int32_t>{2});
    QCOMPARE(w.log(), (QStringList{"COM3", "COM3 Opened"}));
    QCOMPARE(w.form.statusPanel(2), QString("COM3 Open"));
}

// The list shows which ports stand for a device; the names, the pick and the index stay.
void TestPortCommands::portBoxShowsPresentDevices()
{
    WindowUnderTest w;
    auto* box = w.child<PortBox>("cbPortID");
    // Only index 2 gets a device. The other entries stay empty, and an item without a device is
    // shown by its bare name.
    box->setDeviceLookup([](int count) {
        QStringList devices(count);
        devices[2] = "/dev/ttyUSB0, USB-Serial Controller";
        return devices;
    });
    pickItem(w, 2);
    QCOMPARE(box->shownText(2), QString("COM3 \u2014 /dev/ttyUSB0, USB-Serial Controller"));
    QCOMPARE(box->shownText(0), QString("COM1"));
    // The device is part of the shown text only. The item text has to stay the plain name, as the
    // log and the status panel are expected to say just COM3.
    QCOMPARE(box->itemText(2), QString("COM3"));
    QCOMPARE(box->currentText(), QString("COM3"));
    QCOMPARE(box->itemData(2, Qt::ToolTipRole).toString(), QString("/dev/ttyUSB0, USB-Serial Controller"));
    // The list has to be wider than its longest line, or the device name would be cut off.
    QVERIFY(box->view()->width() > box->view()->fontMetrics().horizontalAdvance(box->shownText(2)));
    QCOMPARE(w.log(), QStringList{"COM3"});
    w.scanner.setResult(17, 0);
    w.click("btnOpen");
    QCOMPARE(w.scanner.calls.at(0).args, std::vector<int32_t>{2});
    QCOMPARE(w.form.statusPanel(2), QString("COM3 Open"));
}

void TestPortCommands::presentDevicesFollowTheLibrarysMapping()
{
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyFAKE0");
    // An empty file stands for the device. The temporary QFile closes it again at the end of the
    // statement.
    QFile(device).open(QIODevice::WriteOnly);
    qputenv("SCANLET_COM3", QFile::encodeName(device));
    // COM4 is mapped to a path where nothing exists, as with an adapter that is not plugged in.
    qputenv("SCANLET_COM4", QFile::encodeName(dir.filePath("unplugged")));
    const QStringList devices = presentPortDevices(16);
    // The variables go before the first check, because a failing QCOMPARE returns at once and
    // would leave them set for the tests that follow.
    qunsetenv("SCANLET_COM3");
    qunsetenv("SCANLET_COM4");
    QCOMPARE(devices.size(), 16);
    // The temporary directory may itself be reached through a symbolic link, so the expected path
    // is resolved too.
    QCOMPARE(devices[2], QFileInfo(device).canonicalFilePath());
    QCOMPARE(devices[3], QString());
}

void TestPortCommands::failedSecondOpenClosesTheLink()
{
    WindowUnderTest w;
    w.openPort();
    tick(w);
    QCOMPARE(w.form.statusPanel(1), QString("CTS: Clear"));

    // COM1 is open at this point. The failed attempt has to drop that link as well, not just
    // report the error.
    w.scanner.setResult(17, -7);
    w.click("btnOpen");
    QVERIFY(!w.form.portOpen);
    QCOMPARE(w.form.lastResponse, -7);
    // This is the only line, so openPort() itself leaves nothing in the log.
    QCOMPARE(w.log(), QStringList{"Attempt to open COM1 Failed"});
    QCOMPARE(w.form.statusPanel(2), QString("No Open Port"));
    QCOMPARE(w.form.statusPanel(1), QString("CTS: Clear")); // until the next tick

    // Cleared here so that the check for no calls covers the tick and all four commands after it.
    w.scanner.calls.clear();
    tick(w);
    QCOMPARE(w.form.statusPanel(1), QString("CTS: -"));
    w.click("btnUpload");
    w.click("btnClear");
    w.click("btnGetTime");
    w.click("btnSetTime");
    QVERIFY(w.scanner.calls.empty());
    // mid(1) passes over the line of the failed open.
    QCOMPARE(w.log().mid(1), (QStringList{"Cannot Upload - No Open Port", "Cannot Clear - No Open Port",
                                          "Cannot Get Data - No Open Port", "Error - No Open Port"}));
}

void TestPortCommands::changingPortAfterOpenKeepsLink()
{
    WindowUnderTest w;
    w.openPort();
    pickItem(w, 4);
    QCOMPARE(w.log(), QStringList{"COM5"});
    // The panel names the port that is open, not the one now picked in the box.
    QCOMPARE(w.form.statusPanel(2), QString("COM1 Open"));
    QVERIFY(w.form.portOpen);
    w.click("btnClear");
    // Unlike an extraction, the erase's read asks for the device ID (7) and the software version
    // (14) but not for ordinals 11 and 15.
    QCOMPARE(w.scanner.ordinals(), (std::vector<int32_t>{20, 7, 14, 1})); // the empty scanner's read, then the erase
}

// Typed text names no port: the index is -1, the name is the typed text, and Open passes -1.
void TestPortCommands::typedTextMatchingNoItem()
{
    WindowUnderTest w;
    QLineEdit* edit = w.child<QComboBox>("cbPortID")->lineEdit();
    // Selecting the text first makes the typed keys replace COM1 and not add to it.
    edit->selectAll();
    QTest::keyClicks(edit, "X9");
    QCOMPARE(w.form.portIndex, -1);
    // Each key is a change of its own and logs the text as it then stands.
    QCOMPARE(w.log(), (QStringList{"X", "X9"}));

    w.scanner.setResult(17, -1);
    w.click("btnOpen");
    QCOMPARE(w.scanner.calls.at(0).args, std::vector<int32_t>{-1});
    QCOMPARE(w.log().last(), QString("Attempt to open X9 Failed"));
    QCOMPARE(w.form.statusPanel(2), QString("No Open Port"));
}

void TestPortCommands::typedTextMatchingAnItem()
{
    WindowUnderTest w;
    QLineEdit* edit = w.child<QComboBox>("cbPortID")->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "com12");
    // Matching ignores case, so com12 finds COM12, and its index is one less than its number.
    QCOMPARE(w.form.portIndex, 11);
    QCOMPARE(w.log().last(), QString("COM12"));
    // Typing adds no item to the list.
    QCOMPARE(w.child<QComboBox>("cbPortID")->count(), 16);
}

void TestPortCommands::lineMonitor_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("cts");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("asked");
    // The line is set to 1 here, which would read as Set, so the dash shows that a closed port is
    // not asked at all.
    QTest::newRow("port closed") << false << 1 << "CTS: -" << false;
    QTest::newRow("negative") << true << -3 << "CTS: -" << true;
    QTest::newRow("clear") << true << 0 << "CTS: Clear" << true;
    QTest::newRow("set") << true << 1 << "CTS: Set" << true;
    QTest::newRow("set, any positive") << true << 200 << "CTS: Set" << true;
}

void TestPortCommands::lineMonitor()
{
    QFETCH(bool, open);
    QFETCH(int, cts);
    QFETCH(QString, panel);
    QFETCH(bool, asked);
    WindowUnderTest w;
    if (open)
        w.openPort();
    // A marker value: the monitor runs between commands and must leave the last command's response
    // as it was.
    w.form.lastResponse = 77;
    w.scanner.setResult(4, cts);
    QCOMPARE(w.form.statusPanel(1), QString());
    tick(w);
    QCOMPARE(w.form.statusPanel(1), panel);
    // A single ordinal 4 also shows that openPort() leaves no calls of its own on record.
    QCOMPARE(w.scanner.ordinals(), asked ? std::vector<int32_t>{4} : std::vector<int32_t>{});
    QCOMPARE(w.form.lastResponse, 77);
    QCOMPARE(w.log(), QStringList{});
    QCOMPARE(w.form.portOpen, open);
}

void TestPortCommands::refusalWhileNoPortIsOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("line");
    QTest::newRow("extract") << "btnUpload"
                             << "Cannot Upload - No Open Port";
    QTest::newRow("erase") << "btnClear"
                           << "Cannot Clear - No Open Port";
    QTest::newRow("get time") << "btnGetTime"
                              << "Cannot Get Data - No Open Port";
    QTest::newRow("set time") << "btnSetTime"
                              << "Error - No Open Port";
}

void TestPortCommands::refusalWhileNoPortIsOpen()
{
    QFETCH(QString, button);
    QFETCH(QString, line);
    WindowUnderTest w;
    bool dialogShown = false;
    // Catches a dialog that was shown and closed again before the checks, which isVisible() alone
    // would miss.
    connect(&w.dlgTime, &QDialog::finished, [&] { dialogShown = true; });
    w.click(qPrintable(button));
    QCOMPARE(w.log(), QStringList{line});
    QVERIFY(w.scanner.calls.empty());
    QVERIFY(!dialogShown && !w.dlgTime.isVisible());
    // A refusal is silent: one log line and no beep.
    QCOMPARE(w.desktop.beepCount(), 0);
    QCOMPARE(w.form.statusPanel(2), QString("No Open Port"));
}

QTEST_MAIN(TestPortCommands)
#include "TestPortCommands.moc"
