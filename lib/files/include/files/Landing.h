// Where a write to a name lands, and whether it lands on a file that must not be written. A
// name that is a symbolic link is written through: the file at the end of its links is the one
// replaced, and the links stay.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace files
{

// The file that a write to name changes: the end of its chain of symbolic links (whether that
// file is there or not), as an absolute path. "-" stands for standard output, /dev/stdout.
QString landingPath(const QString& name);

struct Collision {
    enum class Way {
        Directly,    // the name is the file
        ThroughLink, // the name is a symbolic link that leads to it
        SameFile,    // the name is another name of the file: a hard link, or a folder mounted twice
    };
    QString file; // the one of the guarded files that is hit
    Way way = Way::Directly;
};

// Whether a write to output would land on one of guarded (files there or not): the same name in
// the same folder once links are followed, or, for a file that is there, the same file.
std::optional<Collision> collision(const QString& output, const QStringList& guarded);

} // namespace files
