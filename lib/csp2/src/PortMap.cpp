/*
 * Finds the device path behind a COM port number, along with words on where the answer came from.
 * Indexes count from 0 inside and from 1 in names, variables and the map file. resolve() tries a
 * pinned path, then an environment variable, then the map file, and last the position in the
 * sorted list of devices; the first source that answers wins. The environment, the file and the
 * device list are looked up anew on each resolve that gets that far, so changes take effect
 * without a new PortMap.
 */
#include "csp2/PortMap.h"

#include "csp2/SerialDevices.h"
#include "files/ConfigFile.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace csp2
{

QString portName(int index)
{
    // Index 0 is COM1.
    return QStringLiteral("COM%1").arg(index + 1);
}

PortMap::PortMap(EnvLookup env, QString envPrefix, QString mapFile, DeviceLister devices)
    : m_env(std::move(env)), m_envPrefix(std::move(envPrefix)), m_mapFile(std::move(mapFile)),
      m_devices(std::move(devices))
{
}

PortMap PortMap::system(QString envPrefix, QString mapFile, QString root)
{
    // The temporary byte array lives until the call returns, so the pointer into it stays valid
    // for the lookup.
    auto env = [](const QString& name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); };
    // The lambda owns its copy of root, because it is kept in the PortMap and runs long after this
    // function has returned.
    auto devices = [root = std::move(root)] {
        std::vector<SerialDevice> found;
        // The console or a login's line is no place to send a scanner's wake-ups.
        for (const SerialDeviceInfo& info : serialDevices(root))
            if (info.systemUse.isEmpty())
                found.push_back({info.node, info.usb.has_value()});
        return found;
    };
    return PortMap(env, std::move(envPrefix), std::move(mapFile), devices);
}

void PortMap::pin(int index, QString path, QString origin)
{
    // A second pin of the same index replaces the first. The index is not checked here; resolve()
    // turns down one out of range before it looks at the pins.
    m_pinned[index] = Resolution{std::move(path), std::move(origin), {}};
}

std::map<int, PortMap::MapLine> PortMap::parseMapFile(const QString& text)
{
    // The path is matched lazily so that trailing blanks stay out of it: "com3 = /dev/ttyUSB0  "
    // gives 3 and "/dev/ttyUSB0".
    static const QRegularExpression line(QStringLiteral("^\\s*COM(\\d+)\\s*=\\s*(\\S.*?)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::map<int, MapLine> map;
    int lineNumber = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // The cut comes before the match, so a comment may follow a mapping, and a path cannot
        // contain a '#'.
        const QString content = raw.section(QLatin1Char('#'), 0, 0);
        const auto match = line.match(content);
        if (!match.hasMatch())
            continue;
        // A number too large for an int converts to 0, which the range check below drops.
        const int number = match.captured(1).toInt();
        // When a port is mapped twice, the later line wins and its line number is the one
        // reported.
        if (number >= 1 && number <= kPortCount)
            map[number - 1] = {match.captured(2), lineNumber};
    }
    return map;
}

namespace
{

// ttyUSB2 before ttyUSB10: runs of digits compare by value.
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Equal values move on even when their digits differ, so tty01 and tty1 rank as equal,
            // and the stable sort then keeps them in the order they came.
            const qulonglong x = a.mid(i, ei - i).toULongLong(), y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x < y;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out here, and the one with nothing left sorts first: ttyS before ttyS0.
    return a.size() - i < b.size() - j;
}

} // namespace

std::vector<SerialDevice> PortMap::ordered(std::vector<SerialDevice> devices)
{
    // USB adapters go before built-in ports: ttyS0, ttyUSB10, ttyUSB2 becomes ttyUSB2, ttyUSB10,
    // ttyS0.
    std::stable_sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        if (a.usb != b.usb)
            return a.usb;
        return naturalLess(a.path, b.path);
    });
    return devices;
}

std::optional<PortMap::Resolution> PortMap::resolve(int index) const
{
    if (index < 0 || index >= kPortCount)
        return std::nullopt;

    if (const auto it = m_pinned.find(index); it != m_pinned.end())
        return it->second;

    if (!m_envPrefix.isEmpty()) {
        const QString variable = m_envPrefix + QString::number(index + 1);
        if (const QString path = m_env(variable); !path.isEmpty())
            return Resolution{path, QStringLiteral("from the environment variable %1").arg(variable), {}};
    }

    if (!m_mapFile.isEmpty()) {
        const files::ConfigRead read = files::readConfigFile(m_mapFile);
        // A refused map ends the search with an empty path and the problem. Going on would quietly
        // pick a device by position that the map may assign otherwise.
        if (read.status == files::ConfigRead::Status::Refused)
            return Resolution{{}, QStringLiteral("the port map %1").arg(m_mapFile), read.problem};
        const auto map = parseMapFile(QString::fromUtf8(read.bytes));
        if (const auto it = map.find(index); it != map.end())
            return Resolution{it->second.path,
                              QStringLiteral("from line %1 of the port map %2").arg(it->second.line).arg(m_mapFile),
                              {}};
    }

    // The position counts in the whole list, whatever other ports are pinned or mapped to, so two
    // COM numbers can lead to the same device.
    const auto devices = ordered(m_devices());
    if (static_cast<std::size_t>(index) < devices.size()) {
        const SerialDevice& device = devices[static_cast<std::size_t>(index)];
        return Resolution{device.path,
                          QStringLiteral("serial device %1 of %2 found%3")
                              .arg(index + 1)
                              .arg(devices.size())
                              .arg(device.usb ? QStringLiteral(", a USB adapter") : QString()),
                          {}};
    }
    return std::nullopt;
}

QString PortMap::howToMap(int index) const
{
    const QString n = QString::number(index + 1);
    QStringList ways;
    // Both strings go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside the prefix is not taken for a place to fill.
    if (!m_envPrefix.isEmpty())
        ways << QStringLiteral("set %1%2=/dev/ttyUSB0").arg(m_envPrefix, n);
    if (!m_mapFile.isEmpty())
        ways << QStringLiteral("add the line \"COM%1 = /dev/ttyUSB0\" to %2").arg(n, m_mapFile);
    if (ways.isEmpty())
        return QStringLiteral("plug in a serial device for it");
    return ways.join(QStringLiteral(", or "));
}

} // namespace csp2
