// A write past the file size limit (ulimit -f) fails with the system's reason, "File too
// large", and the program says so like any failed write: the signal that would end it at once
// without a word (SIGXFSZ) is ignored.
#pragma once

#include <csignal>

namespace scanlet
{

inline void failWritesPastTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace scanlet
