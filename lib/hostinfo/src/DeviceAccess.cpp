/*
 * Gathers facts about accounts, credentials and device nodes below a root folder, and weighs them
 * in mayReadWrite(). Text files come through readBounded(), which gives empty bytes on failure, so
 * readGroups() and readUsers() return an empty list for an unreadable file, while
 * processCredentials() and fileStatus() return nullopt. mayReadWrite() works on its arguments
 * alone and touches no file.
 */
#include "hostinfo/DeviceAccess.h"

#include "hostinfo/SystemFiles.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace hostinfo
{

bool Credentials::has(uint group) const
{
    return group == gid || std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::optional<Credentials> processCredentials(const QString& root)
{
    const QByteArray status = readBounded(below(root, QStringLiteral("/proc/self/status")));
    Credentials who;
    int found = 0;
    for (const QByteArray& line : status.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 && fields.value(0) != "Groups:")
            continue;
        // Uid: and Gid: list the real, effective, saved and file system ids; access takes the last.
        if (fields[0] == "Uid:") {
            who.uid = fields.constLast().toUInt();
            ++found;
        } else if (fields[0] == "Gid:") {
            who.gid = fields.constLast().toUInt();
            ++found;
        } else if (fields[0] == "Groups:") {
            for (qsizetype i = 1; i < fields.size(); ++i)
                if (!fields[i].isEmpty())
                    who.groups.push_back(fields[i].toUInt());
        }
    }
    // Both the Uid: and the Gid: line must have been seen; an unreadable status file has neither
    // and ends here too.
    if (found < 2)
        return std::nullopt;
    return who;
}

namespace
{

// The colon-separated lines of an account file.
std::vector<QStringList> accountLines(const QString& root, const char* file)
{
    std::vector<QStringList> lines;
    // 4 MiB replaces the 64 KiB default of readBounded(), which would cut a long account file
    // short.
    for (const QByteArray& line : readBounded(below(root, QString::fromLatin1(file)), 4 * 1024 * 1024).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.push_back(QString::fromUtf8(line).split(QLatin1Char(':')));
    return lines;
}

} // namespace

std::vector<GroupEntry> readGroups(const QString& root)
{
    std::vector<GroupEntry> groups;
    for (const QStringList& fields : accountLines(root, "/etc/group"))
        if (fields.size() >= 4)
            groups.push_back({fields[0], fields[2].toUInt(), fields[3].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    return groups;
}

std::vector<UserEntry> readUsers(const QString& root)
{
    std::vector<UserEntry> users;
    for (const QStringList& fields : accountLines(root, "/etc/passwd"))
        if (fields.size() >= 4)
            users.push_back({fields[0], fields[2].toUInt(), fields[3].toUInt()});
    return users;
}

bool FileStatus::characterDevice() const
{
    return S_ISCHR(mode);
}

QString FileStatus::modeText() const
{
    QString text = S_ISCHR(mode) ? QStringLiteral("c") : S_ISDIR(mode) ? QStringLiteral("d") : QStringLiteral("-");
    const char* letters = "rwxrwxrwx";
    // Bit 0 is the owner's read bit, 0400, and each step moves one to the right: 0660 gives
    // "rw-rw----".
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) ? QLatin1Char(letters[bit]) : QLatin1Char('-');
    return text;
}

std::optional<FileStatus> fileStatus(const QString& root, const QString& path)
{
    struct stat info = {};
    if (::stat(below(root, path).toLocal8Bit().constData(), &info) != 0)
        return std::nullopt;
    // st_rdev holds the numbers of the device that the node stands for; st_dev would be the file
    // system the node lies on.
    return FileStatus{info.st_uid, info.st_gid, info.st_mode, major(info.st_rdev), minor(info.st_rdev)};
}

bool mayReadWrite(const FileStatus& file, const Credentials& who)
{
    if (who.uid == 0)
        return true;
    // One class of bits decides, the first that fits: an owner whose own bits deny access gets no
    // help from the group's or the others' bits.
    uint shift = 0; // the others' bits
    if (who.uid == file.uid)
        shift = 6;
    else if (who.has(file.gid))
        shift = 3;
    // Both bits must be set: for the group the mask is 060, so mode 0620 leaves 020 and the answer
    // is false.
    const uint needed = (S_IROTH | S_IWOTH) << shift;
    return (file.mode & needed) == needed;
}

} // namespace hostinfo
