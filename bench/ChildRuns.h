#pragma once

// Runs the benchmark's own program again as a fresh process, so that each start is measured
// from nothing: its wall time and its peak memory, and the figures it writes to a file.

#include "BenchTable.h"

#include <QFile>
#include <QString>
#include <QTextStream>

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

// The windows the children show go to the offscreen platform unless another is asked for.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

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

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of one figure over the runs.
template <typename Figures> double medianOf(const std::vector<Figures>& runs, double Figures::*figure)
{
    std::vector<double> values;
    for (const Figures& run : runs)
        values.push_back(run.*figure);
    return medianOf(std::move(values));
}

// The highest peak memory of the runs.
template <typename Figures> long highestPeak(const std::vector<Figures>& runs)
{
    long peak = 0;
    for (const Figures& run : runs)
        peak = std::max(peak, run.peakKiB);
    return peak;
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
    const auto median = [](const std::vector<Run>& all) { return Run{medianOf(all, &Run::seconds), highestPeak(all)}; };
    return {median(first), median(second)};
}

// Runs `self mode FILE` runs times on root, each child writing its figures to FILE; read(in, run)
// takes them from there (run is the child's own wall time and peak memory). what names the
// child in the message when it leaves none.
template <typename Figures, typename Read>
std::vector<Figures> childFigures(const char* self, const QString& root, const char* mode, int runs, const char* what,
                                  Read read)
{
    std::vector<Figures> all;
    const QString file = root + "/figures.txt";
    for (int i = 0; i < runs; ++i) {
        const Run run = runChild(self, root, mode, file.toUtf8().constData());
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::printf("%s left no figures\n", what);
            std::exit(1);
        }
        QTextStream text(&in);
        all.push_back(read(text, run));
    }
    return all;
}

} // namespace bench
