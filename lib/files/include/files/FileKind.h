// What kind of file a mode names, in words for a message ("a FIFO", "a folder").
#pragma once

#include <QString>

#include <sys/types.h>

namespace files
{

QString fileKind(mode_t mode);

} // namespace files
