// COM1...COM16 to a device path: a port pinned by the host first, then an environment variable
// (the host's prefix and the port number, e.g. APP_COM1), then the host's port map file, then the
// serial devices present (USB adapters first), so one USB cradle is COM1.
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

    // An empty envPrefix or mapFile leaves that step out.
    PortMap(EnvLookup env, QString envPrefix, QString mapFile, DeviceLister devices);
    // The process environment and the serial devices that sysfs shows below root, but those the
    // system keeps for itself (its console, a login's line).
    static PortMap system(QString envPrefix, QString mapFile, QString root = QStringLiteral("/"));

    // Maps index to path ahead of every other rule, for a host that was given the device itself;
    // origin says where it came from, for error texts.
    void pin(int index, QString path, QString origin);

    struct Resolution {
        QString path;
        QString origin;  // where the mapping came from, for error texts
        QString refused; // why the port map file was not read; the path is then empty
    };
    // nullopt when index is outside 0...15 or nothing maps to it. A port map file that is not a
    // regular file of at most 64 KiB maps nothing and is refused, rather than read until it ends.
    std::optional<Resolution> resolve(int index) const;
    // How a user maps the port when nothing is mapped to it, in words.
    QString howToMap(int index) const;

    struct MapLine {
        QString path;
        int line = 0; // from 1
    };
    // Lines "COMn = /dev/path"; '#' starts a comment; other lines are ignored; a later line for
    // a port wins.
    static std::map<int, MapLine> parseMapFile(const QString& text);
    // USB adapters first, then the rest; each group in natural order of its path.
    static std::vector<SerialDevice> ordered(std::vector<SerialDevice> devices);

  private:
    EnvLookup m_env;
    QString m_envPrefix;
    QString m_mapFile;
    DeviceLister m_devices;
    std::map<int, Resolution> m_pinned;
};

QString portName(int index); // "COM1" for 0

} // namespace csp2
