// Whether this process may open a device read-write, and the facts that explain the answer: the
// device's owner, group and mode, the process's user and groups, and the account files' groups.
// Everything is read below a root folder ("/" on a running system), the process's credentials
// from its /proc/self/status, so a test can stand in for another user.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace hostinfo
{

struct Credentials {
    uint uid = 0;
    uint gid = 0;
    std::vector<uint> groups; // the supplementary groups this process has now
    bool has(uint group) const;
};

// From /proc/self/status below root; nullopt if it cannot be read.
std::optional<Credentials> processCredentials(const QString& root);

struct GroupEntry {
    QString name;
    uint gid = 0;
    QStringList members;
};

struct UserEntry {
    QString name;
    uint uid = 0;
    uint gid = 0; // the user's own group
};

// /etc/group and /etc/passwd below root, in their order.
std::vector<GroupEntry> readGroups(const QString& root);
std::vector<UserEntry> readUsers(const QString& root);

struct FileStatus {
    uint uid = 0;
    uint gid = 0;
    uint mode = 0;             // st_mode, type and permission bits
    uint major = 0, minor = 0; // a device's numbers
    bool characterDevice() const;
    QString modeText() const; // "crw-rw----"
};

// The status of path below root (following links); nullopt when it does not exist.
std::optional<FileStatus> fileStatus(const QString& root, const QString& path);

// Whether the permission bits let these credentials read and write the file (root always).
bool mayReadWrite(const FileStatus& file, const Credentials& who);

} // namespace hostinfo
