#include "files/Landing.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace files
{

namespace
{

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// The file a path names, its links followed.
std::optional<Identity> identity(const QString& path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

QString standing(const QString& name)
{
    return name == QLatin1String("-") ? QStringLiteral("/dev/stdout") : name;
}

} // namespace

QString landingPath(const QString& name)
{
    QFileInfo info(standing(name));
    // As many links as the system itself follows before it gives up with ELOOP.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

std::optional<Collision> collision(const QString& output, const QStringList& guarded)
{
    const QFileInfo landing(landingPath(output));
    const std::optional<Identity> folder = identity(landing.absolutePath());
    const std::optional<Identity> written = identity(standing(output));
    // Standard output is what the shell made it: it is the file it was opened on.
    const bool stream = output == QLatin1String("-");
    const Collision::Way named =
        !stream && QFileInfo(output).isSymLink() ? Collision::Way::ThroughLink : Collision::Way::Directly;
    for (const QString& file : guarded) {
        const QFileInfo guard(landingPath(file));
        // Compared by the folder's identity, not its path: a folder reached by a link or a second
        // mount is the same folder.
        if (guard.fileName() == landing.fileName() && (guard.absoluteFilePath() == landing.absoluteFilePath() ||
                                                       (folder && folder == identity(guard.absolutePath()))))
            return Collision{file, named};
        if (written && written == identity(file))
            return Collision{file, stream || named == Collision::Way::ThroughLink ? named : Collision::Way::SameFile};
    }
    return std::nullopt;
}

} // namespace files
