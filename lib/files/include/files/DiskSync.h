// Taking what was written to disk, whoever wrote it: fsync works on the file, not on the
// descriptor it was written through.
#pragma once

#include <QString>

namespace files
{

// Syncs the file or folder at path. Returns 0, or the errno of what failed (ENOENT when nothing
// is there).
int syncToDisk(const QString& path);

} // namespace files
