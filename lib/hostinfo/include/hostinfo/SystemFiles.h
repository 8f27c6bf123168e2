// Reading the small files the kernel and the system keep (sysfs attributes, /proc entries, the
// account files) below a root folder, each read bounded in size so that none can take long.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace hostinfo
{

// The path below root: root "/" leaves it as it is.
inline QString below(const QString& root, const QString& path)
{
    return root == QLatin1String("/") || root.isEmpty() ? path : QDir::cleanPath(root + QLatin1Char('/') + path);
}

// Where a path below root stands for the running system: the inverse of below(); a path outside
// root (a link that leaves the tree) stays as it is.
inline QString above(const QString& root, const QString& path)
{
    if (root == QLatin1String("/") || root.isEmpty())
        return path;
    const QString top = QDir::cleanPath(root);
    if (path == top)
        return QStringLiteral("/");
    if (path.startsWith(top + QLatin1Char('/')))
        return path.mid(top.size());
    return path;
}

// Where a path leads, as the running system names it: its links followed while they stay below
// root (in a test's tree the last one may lead out, to a real device: the path is then that link).
inline QString resolve(const QString& root, const QString& path)
{
    const QString canonical = QFileInfo(below(root, path)).canonicalFilePath();
    if (root == QLatin1String("/") || root.isEmpty())
        return canonical.isEmpty() ? path : canonical;
    if (!canonical.isEmpty() && above(root, canonical) != canonical)
        return above(root, canonical);
    QString current = below(root, path);
    for (int hop = 0; hop < 8; ++hop) {
        const QFileInfo link(current);
        if (!link.isSymLink())
            break;
        const QString target = QDir::cleanPath(link.symLinkTarget());
        if (above(root, target) == target)
            break;
        current = target;
    }
    return above(root, current);
}

// At most limit bytes of the file; empty when it cannot be read.
inline QByteArray readBounded(const QString& path, qint64 limit = 64 * 1024)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

// A sysfs attribute or a one-line /proc entry, without its line end.
inline QString attribute(const QString& path)
{
    return QString::fromUtf8(readBounded(path, 4096)).trimmed();
}

// The last part of where a link points (a driver's name from its driver link); empty if no link.
inline QString linkName(const QString& path)
{
    const QString target = QFileInfo(path).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

} // namespace hostinfo
