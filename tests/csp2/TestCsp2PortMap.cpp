// COM1...COM16 to device paths: a pinned port first, then the environment, then the port map
// file, then the devices; the variables' prefix and the file are the host's.
#include "csp2/Context.h"
#include "csp2/PortMap.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using csp2::PortMap;
using csp2::SerialDevice;

// The slots build PortMap from its four inputs, namely a lookup function for the environment, the
// variables' prefix, the path of the map file and a function that lists devices. The devices are
// made-up lists, so the results do not depend on the ports of the machine. Ports are counted from
// 0 in the calls and from 1 in names: index 0 is COM1.
class TestCsp2PortMap : public QObject
{
    Q_OBJECT

    static std::vector<SerialDevice> devices()
    {
        // The flag marks a USB device. The list is out of order on purpose, and ttyUSB10 stands
        // before ttyUSB2 because a plain text sort would leave them that way.
        return {{"/dev/ttyS0", false}, {"/dev/ttyUSB10", true}, {"/dev/ttyACM0", true}, {"/dev/ttyUSB2", true}};
    }

  private slots:
    void devicesAreNumberedUsbFirstInNaturalOrder()
    {
        QStringList paths;
        for (const SerialDevice& d : PortMap::ordered(devices()))
            paths << d.path;
        // Natural order compares the digits as a number, so 2 comes before 10. ttyS0 goes last
        // because it is not USB, although by name alone it would come before ttyUSB2.
        QCOMPARE(paths, (QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS0"}));
    }

    void mapFileLines()
    {
        const auto map = PortMap::parseMapFile(QStringLiteral("# my cradles\n"
                                                              "COM1 = /dev/ttyUSB0\n"
                                                              "  com3=/dev/serial/by-id/usb-Prolific_0  # desk\n"
                                                              "COM17 = /dev/ttyS9\n"
                                                              "COM0 = /dev/ttyS8\n"
                                                              "nonsense\n"
                                                              "COM16 = /dev/with space\n"));
        // Seven lines leave three entries, keyed from 0: COM1 is 0, COM3 is 2 and COM16 is 15.
        // COM0 and COM17 are out of range and are dropped like the line without a mapping, without
        // spoiling the others. Lower case, leading blanks and a trailing remark are accepted.
        QCOMPARE(map.size(), std::size_t(3));
        QCOMPARE(map.at(0).path, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(map.at(2).path, QStringLiteral("/dev/serial/by-id/usb-Prolific_0"));
        // Lines count from 1 and the leading comment line counts too, so a message built from this
        // number matches what an editor shows.
        QCOMPARE(map.at(2).line, 3);
        QCOMPARE(map.at(15).path, QStringLiteral("/dev/with space"));
    }

    void resolveTakesEnvironmentThenFileThenDevices()
    {
        QTemporaryDir dir;
        const QString mapFile = dir.filePath(QStringLiteral("ports.conf"));
        QFile file(mapFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("COM1 = /dev/from-file-1\nCOM2 = /dev/from-file-2\n");
        // Closing writes out the buffered lines, so they are in the file before anything is
        // resolved.
        file.close();
        // Only COM1 is set. An empty answer stands for an unset variable and lets the lookup go on
        // to the file.
        const auto env = [](const QString& name) {
            return name == QLatin1String("SCANLET_COM1") ? QStringLiteral("/dev/pts/7") : QString();
        };
        PortMap map(env, QStringLiteral("SCANLET_COM"), mapFile, devices);

        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/pts/7"));
        QVERIFY(map.resolve(0)->origin.contains(QLatin1String("SCANLET_COM1")));
        QCOMPARE(map.resolve(1)->path, QStringLiteral("/dev/from-file-2"));
        QCOMPARE(map.resolve(1)->origin, QStringLiteral("from line 2 of the port map %1").arg(mapFile));
        // A device is chosen by its place in the ordered list, whether or not earlier ports were
        // taken from elsewhere. The order is ttyACM0, ttyUSB2, ttyUSB10, ttyS0, so index 2 gives
        // ttyUSB10 and index 3 gives ttyS0; index 4 has no device left.
        QCOMPARE(map.resolve(2)->path, QStringLiteral("/dev/ttyUSB10"));
        QCOMPARE(map.resolve(3)->path, QStringLiteral("/dev/ttyS0"));
        QVERIFY(!map.resolve(4));
        // -1 and 16 lie just outside the range 0 to 15 and give no result.
        QVERIFY(!map.resolve(-1));
        QVERIFY(!map.resolve(16));

        // Pinning works on a map already in use: COM2 had its path from the file until now. The
        // origin text comes back as it was given, and COM1 keeps its path.
        map.pin(1, QStringLiteral("/dev/given"), QStringLiteral("given on the command line"));
        QCOMPARE(map.resolve(1)->path, QStringLiteral("/dev/given"));
        QCOMPARE(map.resolve(1)->origin, QStringLiteral("given on the command line"));
        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/pts/7"));
    }

    // A map file that is a FIFO or a device would hang the lookup or read without end: it maps
    // nothing, and opening the port says which file was refused, at once.
    void aMapFileThatIsNoSmallRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("FIFO") << "fifo"
                              << "a FIFO";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "a character device";
        QTest::newRow("too large") << "large"
                                   << "larger than 64 KiB";
    }
    void aMapFileThatIsNoSmallRegularFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        const QString mapFile = dir.filePath(QStringLiteral("ports.conf"));
        if (kind == QLatin1String("fifo")) {
            // Nothing opens the other end of this FIFO, so a plain blocking open for reading would
            // wait for a writer that does not come.
            QCOMPARE(::mkfifo(QFile::encodeName(mapFile).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            // The link itself is no device, so the expected words "a character device" show that
            // the check looks at the target of the link.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), mapFile));
        } else {
            QFile file(mapFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The 20-byte first line and 70000 more make 70020 bytes, above the limit of 65536.
            // That first line is a valid COM1 mapping, so reading just the start of the file would
            // give a path where none is expected.
            file.write("COM1 = /dev/ttyUSB0\n" + QByteArray(70000, '#'));
        }
        const PortMap map([](const QString&) { return QString(); }, QStringLiteral("APP_COM"), mapFile, devices);
        QElapsedTimer clock;
        clock.start();
        const auto resolved = map.resolve(0);
        // A refused file still gives a result, with an empty path and the reason in refused. The
        // lookup does not go on to the devices, though the list has one for COM1.
        QVERIFY(resolved && resolved->path.isEmpty());
        QVERIFY2(resolved->refused.contains(mentions) && resolved->refused.contains(mapFile),
                 qPrintable(resolved->refused));

        csp2::Context context({}, map);
        // The context meets the same refusal through its map: the open fails, and the text has to
        // name both the port, as COM1, and the file.
        QCOMPARE(context.openPort(0), int32_t(Csp2ErrOpenFailed));
        const QString reason = QString::fromStdString(context.lastErrorText());
        QVERIFY2(reason.contains(QLatin1String("COM1")) && reason.contains(mapFile), qPrintable(reason));
        // The clock has run since before resolve, so the two seconds cover the lookup and openPort
        // together.
        QVERIFY(clock.elapsed() < 2000);
    }

    void oneUsbCradleIsCom1WithNoConfiguration()
    {
        // A map file that does not exist is no refusal: the lookup passes on to the devices.
        const PortMap map([](const QString&) { return QString(); }, QStringLiteral("APP_COM"),
                          QStringLiteral("/nonexistent/ports.conf"),
                          [] {
                              // The serial port is listed first, so USB only becomes COM1 if the
                              // list is put in order.
                              return std::vector<SerialDevice>{{"/dev/ttyS0", false}, {"/dev/ttyUSB0", true}};
                          });
        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/ttyUSB0"));
    }

    void theHostNamesTheVariablesAndTheFile()
    {
        const auto env = [](const QString& name) {
            return name == QLatin1String("OTHER_COM1") ? QStringLiteral("/dev/ttyS4") : QString();
        };
        const auto none = [] { return std::vector<SerialDevice>{}; };
        const PortMap map(env, QStringLiteral("OTHER_COM"), QStringLiteral("/etc/other/ports.conf"), none);
        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/ttyS4"));
        // Index 2 becomes COM3 in both hints. The device path is a sample, as this map has no
        // devices at all.
        QCOMPARE(map.howToMap(2),
                 QStringLiteral("set OTHER_COM3=/dev/ttyUSB0, or add the line \"COM3 = /dev/ttyUSB0\" to "
                                "/etc/other/ports.conf"));
        // A host without either leaves the environment and the file out.
        const PortMap devicesOnly(env, {}, {}, none);
        // The environment function still has an answer for OTHER_COM1, but without a prefix it is
        // not reached, and the device list is empty.
        QVERIFY(!devicesOnly.resolve(0));
        // Either hint, the variable or the file line, would contain COM1, so its absence shows
        // that neither is offered.
        QVERIFY(!devicesOnly.howToMap(0).contains(QLatin1String("COM1")));
    }
};

QTEST_GUILESS_MAIN(TestCsp2PortMap)
#include "TestCsp2PortMap.moc"
