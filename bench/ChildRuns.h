#pragma once

// Runs the benchmark's own program again as a fresh process, so that each start is measured
// from nothing: its wall time and its peak memory.

#include "BenchTable.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace bench
{

struct Run {
    double seconds;
    long peakKiB;
};

// Runs `self mode extra...` with the XDG tree at root.
inline Run runChild(const char* self, const QString& root, const char* mode, const char* extra = nullptr)
{
    pointXdgAt(root);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char* args[] = {const_cast<char*>(self), const_cast<char*>(mode), const_cast<char*>(extra), nullptr};
    if (posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("the window did not start (status %d)\n", status);
    return {seconds, usage.ru_maxrss};
}

// The median time of runs starts on each root, alternated so that both see the same load on the
// machine; the peak memory is the highest of them.
inline std::pair<Run, Run> medians(const char* self, const char* mode, const QString& firstRoot,
                                   const QString& secondRoot, int runs)
{
    std::vector<Run> first;
    std::vector<Run> second;
    for (int i = 0; i < runs; ++i) {
        first.push_back(runChild(self, firstRoot, mode));
        second.push_back(runChild(self, secondRoot, mode));
    }
    const auto median = [](std::vector<Run> all) {
        std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
        Run result = all[all.size() / 2];
        for (const Run& run : all)
            result.peakKiB = std::max(result.peakKiB, run.peakKiB);
        return result;
    };
    return {median(first), median(second)};
}

} // namespace bench
