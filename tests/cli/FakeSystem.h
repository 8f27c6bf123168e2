// A made-up system for scanlet-cli doctor: the parts of sysfs, /dev, udev's database, /proc and
// the account files it reads, laid out as on a running Linux below a temporary folder, which the
// doctor takes from SCANLET_DOCTOR_ROOT.
//
//     FakeSystem system;
//     system.addUsbAdapter({.tty = "ttyUSB0", .vendor = "067b", .product = "2303"});
//     system.setUser(4242, {4100});
//     system.addProcess(777, "minicom", {"/dev/ttyUSB0"});
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace testsupport
{

class FakeSystem
{
  public:
    struct UsbAdapter {
        QString tty = QStringLiteral("ttyUSB0");
        QString vendor = QStringLiteral("067b");
        QString product = QStringLiteral("2303");
        QString manufacturer = QStringLiteral("Prolific Technology Inc.");
        QString productName = QStringLiteral("USB-Serial Controller");
        QString serial = {};
        QString driver = QStringLiteral("pl2303");
        int port = 2;         // the USB socket: device 1-PORT
        bool claimed = false; // by a program through usbfs: then it has no tty at all
    };

    FakeSystem()
    {
        write(QStringLiteral("proc/self/status"), "Name:\tscanlet-cli\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // The adapter in sysfs, its /dev/serial/by-id link and its device node (a plain file).
    void addUsbAdapter(const UsbAdapter& adapter)
    {
        const QString name = QStringLiteral("1-%1").arg(adapter.port);
        const QString usb = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/") + name;
        write(usb + "/idVendor", adapter.vendor.toUtf8() + '\n');
        write(usb + "/idProduct", adapter.product.toUtf8() + '\n');
        write(usb + "/manufacturer", adapter.manufacturer.toUtf8() + '\n');
        write(usb + "/product", adapter.productName.toUtf8() + '\n');
        if (!adapter.serial.isEmpty())
            write(usb + "/serial", adapter.serial.toUtf8() + '\n');
        write(usb + "/busnum", "1\n");
        write(usb + "/devnum", QByteArray::number(adapter.port + 2) + '\n');
        write(usb + "/dev", "189:" + QByteArray::number(adapter.port + 1) + '\n');
        const QString interface = usb + '/' + name + ":1.0";
        link(interface + "/driver",
             "../../../../../../bus/usb/drivers/" + (adapter.claimed ? "usbfs" : adapter.driver));
        link("sys/bus/usb/devices/" + name, "../../../devices/pci0000:00/0000:00:14.0/usb1/" + name);
        link("sys/bus/usb/devices/" + name + ":1.0",
             "../../../devices/pci0000:00/0000:00:14.0/usb1/" + name + '/' + name + ":1.0");
        if (adapter.claimed)
            return;
        const QString port = interface + '/' + adapter.tty;
        link(port + "/driver", "../../../../../../../bus/usb-serial/drivers/" + adapter.driver);
        write(port + "/tty/" + adapter.tty + "/dev", "188:" + adapter.tty.right(1).toUtf8() + '\n');
        link(port + "/tty/" + adapter.tty + "/device", "../../../" + adapter.tty);
        link("sys/class/tty/" + adapter.tty, "../../devices/pci0000:00/0000:00:14.0/usb1/" + name + '/' + name +
                                                 ":1.0/" + adapter.tty + "/tty/" + adapter.tty);
        link("dev/serial/by-id/" + byIdName(adapter), "../../" + adapter.tty);
        write("dev/" + adapter.tty, {});
        const QByteArray node = path("dev/" + adapter.tty).toLocal8Bit();
        ::chmod(node.constData(), 0660);
        // Root may give the node a group of its own, as a real system does; others leave theirs.
        if (::geteuid() == 0) [[maybe_unused]]
            const int changed = ::chown(node.constData(), 0, kDialout);
    }

    static QString byIdName(const UsbAdapter& adapter)
    {
        return QStringLiteral("usb-%1_%2%3-if00-port0")
            .arg(QString(adapter.manufacturer).replace(' ', '_'), QString(adapter.productName).replace(' ', '_'),
                 adapter.serial.isEmpty() ? QString() : '_' + adapter.serial);
    }

    // The device node becomes a link to a real device (the virtual scanner's pseudo-terminal).
    void linkDevice(const QString& tty, const QString& device)
    {
        QFile::remove(path("dev/" + tty));
        link("dev/" + tty, device);
    }

    // The doctor's own user and groups, and the account files that name them.
    void setUser(uint uid, const std::vector<uint>& groups, const QString& name = QStringLiteral("clerk"))
    {
        QByteArray list;
        for (uint group : groups)
            list += QByteArray::number(group) + ' ';
        write("proc/self/status", "Name:\tscanlet-cli\nUid:\t" + repeat(uid) +
                                      "\nGid:\t4100\t4100\t4100\t4100\nGroups:\t" + list.trimmed() + "\n");
        write("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n" + name.toUtf8() + ":x:" + QByteArray::number(uid) +
                                ":4100:Clerk:/home/" + name.toUtf8() + ":/bin/bash\n");
    }

    // /etc/group: lines "name:x:gid:members".
    void setGroups(const QByteArray& lines) { write("etc/group", "root:x:0:\nstaff:x:4100:\n" + lines); }

    // The group the device node's file has (a test cannot choose it unless it runs as root).
    uint deviceGroup(const QString& tty) const
    {
        struct stat info = {};
        ::stat(path("dev/" + tty).toLocal8Bit().constData(), &info);
        return info.st_gid;
    }
    uint deviceOwner(const QString& tty) const
    {
        struct stat info = {};
        ::stat(path("dev/" + tty).toLocal8Bit().constData(), &info);
        return info.st_uid;
    }

    void addProcess(qint64 pid, const QByteArray& name, const QStringList& openFiles = {})
    {
        const QString folder = "proc/" + QString::number(pid);
        write(folder + "/comm", name + '\n');
        write(folder + "/cmdline", name + '\0');
        QDir().mkpath(path(folder + "/fd"));
        int fd = 3;
        for (const QString& file : openFiles)
            link(folder + "/fd/" + QString::number(fd++), file);
    }

    void setUdevProperties(const QString& deviceNumber, const QByteArray& lines)
    {
        write("run/udev/data/c" + deviceNumber, lines);
    }

    void write(const QString& relative, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(data);
    }

    void link(const QString& relative, const QString& target)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        [[maybe_unused]] const int result =
            ::symlink(target.toLocal8Bit().constData(), path(relative).toLocal8Bit().constData());
    }

    // Every path below the root with its contents or link target, to prove that nothing changed.
    QStringList snapshot() const
    {
        QStringList entries;
        snapshotOf(root(), entries);
        entries.sort();
        return entries;
    }

  private:
    static constexpr uint kDialout = 20;

    static QByteArray repeat(uint id)
    {
        const QByteArray n = QByteArray::number(id);
        return n + '\t' + n + '\t' + n + '\t' + n;
    }

    void snapshotOf(const QString& folder, QStringList& entries) const
    {
        const QDir dir(folder);
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString relative = QDir(root()).relativeFilePath(entry.absoluteFilePath());
            if (entry.isSymLink()) {
                entries << relative + " -> " + entry.symLinkTarget();
            } else if (entry.isDir()) {
                entries << relative + '/';
                snapshotOf(entry.absoluteFilePath(), entries);
            } else {
                QFile file(entry.absoluteFilePath());
                file.open(QIODevice::ReadOnly);
                entries << relative + ' ' + QString::number(entry.permissions()) + ' ' +
                               QString::fromLatin1(file.readAll().toHex());
            }
        }
    }

    QTemporaryDir m_dir;
};

} // namespace testsupport
