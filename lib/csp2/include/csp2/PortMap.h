// COM1...COM16 to a device path: the environment variable SCANLET_COMn first, then the port map
// file, then the serial devices present (USB adapters first), so one USB cradle is COM1.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace csp2
{

inline constexpr int kPortCount = 16;

struct SerialDevice {
    QString path;
    bool usb = false;
};

class PortMap
{
  public:
    using EnvLookup = std::function<QString(const QString& name)>;
    using DeviceLister = std::function<std::vector<SerialDevice>()>;

    PortMap(EnvLookup env, QString mapFile, DeviceLister devices);
    // The process environment, defaultMapFile() and the devices QSerialPortInfo finds.
    static PortMap system();
    // GenericConfigLocation/scanlet/ports.conf, e.g. ~/.config/scanlet/ports.conf.
    static QString defaultMapFile();

    struct Resolution {
        QString path;
        QString origin; // where the mapping came from, for error texts
    };
    // nullopt when index is outside 0...15 or nothing maps to it.
    std::optional<Resolution> resolve(int index) const;

    // Lines "COMn = /dev/path"; '#' starts a comment; other lines are ignored.
    static std::map<int, QString> parseMapFile(const QString& text);
    // USB adapters first, then the rest; each group in natural order of its path.
    static std::vector<SerialDevice> ordered(std::vector<SerialDevice> devices);

  private:
    EnvLookup m_env;
    QString m_mapFile;
    DeviceLister m_devices;
};

QString portName(int index); // "COM1" for 0

} // namespace csp2
