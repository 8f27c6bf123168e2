// The C entry points on the process-wide library: ordinals, the COM map through SCANLET_COMn
// on a pseudo-terminal, and failures that say why.
#include "VirtualScanner.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"

#include <QtTest>

// Drives the C functions, which share one library object for the whole process, so an open port,
// the uploaded barcodes and the last error carry over from slot to slot. Qt Test runs the slots in
// the order they are declared, and that order matters: the calls that expect no open port must
// come before the slot that opens one. initTestCase runs ahead of them and ties the port map to
// environment variables, which later slots set just before they open.
class TestCsp2Api : public QObject
{
    Q_OBJECT

    static QByteArray lastError() { return QByteArray(csp2LastErrorText()); }

  private slots:
    void initTestCase()
    {
        // The configuration path does not exist, so a port file on the machine cannot change the
        // results.
        csp2::library().setPortMap(
            csp2::PortMap::system(QStringLiteral("SCANLET_COM"), QStringLiteral("/nonexistent")));
    }

    void everyOrdinalHasAnEntryPoint()
    {
        for (int ordinal : {1, 4, 5, 7, 9, 11, 14, 15, 16, 17, 19, 20, 29, 32})
            QVERIFY2(csp2ProcAddress(ordinal), qPrintable(QString::number(ordinal)));
        // Gaps between the ordinals and both ends give null, not a neighbour's function.
        for (int ordinal : {-1, 0, 2, 3, 18, 33})
            QVERIFY(!csp2ProcAddress(ordinal));
        QCOMPARE(csp2ProcAddress(20), reinterpret_cast<void*>(&csp2Upload));
    }

    void callsBeforeAnyOpenFail()
    {
        QCOMPARE(csp2Cts(), Csp2ErrNoPortOpen);
        QVERIFY(lastError().contains("no port is open"));
        QCOMPARE(csp2Upload(), Csp2ErrNoPortOpen);
        QCOMPARE(csp2Finish(), Csp2ErrNoPortOpen);
    }

    void portIndexOutsideTheListFails()
    {
        for (int index : {-1, 16, 1000}) {
            QCOMPARE(csp2OpenPort(index), Csp2ErrBadPortIndex);
            QVERIFY(lastError().contains("outside"));
        }
    }

    void aMissingDeviceFailsWithAReason()
    {
        // Index 1 is COM2. The variable is set after the map was installed, so it has to be looked
        // up at the open.
        qputenv("SCANLET_COM2", "/dev/scanlet-missing-device");
        QCOMPARE(csp2OpenPort(1), Csp2ErrNoSuchDevice);
        QVERIFY(lastError().contains("/dev/scanlet-missing-device"));
        QVERIFY(lastError().contains("SCANLET_COM2"));
        qunsetenv("SCANLET_COM2");
    }

    void aPseudoTerminalMappedToCom1Opens()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "3"});
        QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
        qputenv("SCANLET_COM1", scanner.devicePath().toLocal8Bit());
        QCOMPARE(csp2OpenPort(0), Csp2Ok);
        QCOMPARE(QByteArray(csp2LastErrorText()), QByteArray());
        QVERIFY(csp2Cts() < 0);
        QVERIFY(lastError().contains("modem lines"));
        QCOMPARE(csp2Upload(), 3);
        char packet[100];
        // 13 digits and 6 more bytes: length, symbology and a 4-byte time stamp.
        QCOMPARE(csp2Packet(packet, 0, 100), 19);
        QCOMPARE(csp2SymbologyName(packet[1], packet, 39), 6);
        QCOMPARE(QByteArray(packet), QByteArray("EAN-13"));
        qunsetenv("SCANLET_COM1");
    }
};

QTEST_GUILESS_MAIN(TestCsp2Api)
#include "TestCsp2Api.moc"
