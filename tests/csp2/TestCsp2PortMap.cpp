// COM1...COM16 to device paths: environment first, then the port map file, then the devices.
#include "csp2/PortMap.h"

#include <QTemporaryDir>
#include <QtTest>

using csp2::PortMap;
using csp2::SerialDevice;

class TestCsp2PortMap : public QObject
{
    Q_OBJECT

    static std::vector<SerialDevice> devices()
    {
        return {{"/dev/ttyS0", false}, {"/dev/ttyUSB10", true}, {"/dev/ttyACM0", true}, {"/dev/ttyUSB2", true}};
    }

  private slots:
    void devicesAreNumberedUsbFirstInNaturalOrder()
    {
        QStringList paths;
        for (const SerialDevice& d : PortMap::ordered(devices()))
            paths << d.path;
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
        QCOMPARE(map.size(), std::size_t(3));
        QCOMPARE(map.at(0), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(map.at(2), QStringLiteral("/dev/serial/by-id/usb-Prolific_0"));
        QCOMPARE(map.at(15), QStringLiteral("/dev/with space"));
    }

    void resolveTakesEnvironmentThenFileThenDevices()
    {
        QTemporaryDir dir;
        const QString mapFile = dir.filePath(QStringLiteral("ports.conf"));
        QFile file(mapFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("COM1 = /dev/from-file-1\nCOM2 = /dev/from-file-2\n");
        file.close();
        const auto env = [](const QString& name) {
            return name == QLatin1String("SCANLET_COM1") ? QStringLiteral("/dev/pts/7") : QString();
        };
        const PortMap map(env, mapFile, devices);

        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/pts/7"));
        QVERIFY(map.resolve(0)->origin.contains(QLatin1String("SCANLET_COM1")));
        QCOMPARE(map.resolve(1)->path, QStringLiteral("/dev/from-file-2"));
        QVERIFY(map.resolve(1)->origin.contains(mapFile));
        QCOMPARE(map.resolve(2)->path, QStringLiteral("/dev/ttyUSB10"));
        QCOMPARE(map.resolve(3)->path, QStringLiteral("/dev/ttyS0"));
        QVERIFY(!map.resolve(4));
        QVERIFY(!map.resolve(-1));
        QVERIFY(!map.resolve(16));
    }

    void oneUsbCradleIsCom1WithNoConfiguration()
    {
        const PortMap map([](const QString&) { return QString(); }, QStringLiteral("/nonexistent/ports.conf"),
                          [] {
                              return std::vector<SerialDevice>{{"/dev/ttyS0", false}, {"/dev/ttyUSB0", true}};
                          });
        QCOMPARE(map.resolve(0)->path, QStringLiteral("/dev/ttyUSB0"));
    }

    void defaultMapFileIsTheUsersConfig()
    {
        QVERIFY(PortMap::defaultMapFile().endsWith(QLatin1String("/scanlet/ports.conf")));
    }
};

QTEST_GUILESS_MAIN(TestCsp2PortMap)
#include "TestCsp2PortMap.moc"
