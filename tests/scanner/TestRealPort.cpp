/*
 * Runs the main window against the real scanner library rather than a recording one, with a
 * pseudo-terminal as its serial port. The environment names the device for COM1, the library
 * receives the port map, and only then is the form built and Open clicked.
 */
#include "RecordingDesktop.h"
#include "TempBarcodeStore.h"
#include "about/Tabout.h"
#include "app/TMainForm.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"
#include "scanlet/PortMap.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// The real scanner library opening a pseudo-terminal mapped to COM1: no scanner answers, and a
// pseudo-terminal has no modem lines to report.
class TestRealPort : public QObject
{
    Q_OBJECT
  private slots:
    void openPseudoTerminalAsCom1();
};

void TestRealPort::openPseudoTerminalAsCom1()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The other side of a pseudo-terminal can't be opened until it has been granted and unlocked,
    // so both must succeed before its name is handed on.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    qputenv("SCANLET_COM1", ptsname(master));
    csp2::library().setPortMap(scanlet::portMap());

    TempBarcodeStore store;
    RecordingDesktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    QTest::mouseClick(form.findChild<QAbstractButton*>("btnOpen"), Qt::LeftButton);
    QCOMPARE(form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QString("COM1 Opened"));
    QCOMPARE(form.statusPanel(2), QString("COM1 Open"));
    QVERIFY(form.portOpen);

    QMetaObject::invokeMethod(form.findChild<QTimer*>("Timer1"), "timeout");
    QCOMPARE(form.statusPanel(1), QString("CTS: -"));
    // A dash is also what a closed port shows, so this check proves that the unreadable line did
    // not drop the link.
    QVERIFY(form.portOpen);
    ::close(master);
}

QTEST_MAIN(TestRealPort)
#include "TestRealPort.moc"
