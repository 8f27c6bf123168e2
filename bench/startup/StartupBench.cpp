// Start-up of the main window until it is shown and its grid painted, on a table of 1,000,000
// rows against the same on an empty table: wall time and peak memory of a fresh process each.
#include "BenchTable.h"
#include "BoundGrid.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Ends the process as soon as the grid has painted its rows.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return false;
    }
};

int child(int argc, char** argv)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    dataset::DBGrid* grid = testsupport::boundGrid(form);
    PaintWatch watch;
    grid->viewport()->installEventFilter(&watch);
    form.show();
    return app.exec();
}

struct Run {
    double seconds;
    long peakKiB;
};

Run runChild(const char* self, const QString& root)
{
    bench::pointXdgAt(root);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char childFlag[] = "--child";
    char* args[] = {const_cast<char*>(self), childFlag, nullptr};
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

Run median(const char* self, const QString& root, int runs)
{
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(runChild(self, root));
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run result = all[all.size() / 2];
    for (const Run& run : all)
        result.peakKiB = std::max(result.peakKiB, run.peakKiB);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return child(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));

    QCoreApplication setup(argc, argv);
    QTemporaryDir emptyRoot;
    QTemporaryDir bigRoot;
    bench::pointXdgAt(emptyRoot.path());
    bench::createBarcodeTable(0);
    bench::pointXdgAt(bigRoot.path());
    bench::createBarcodeTable(rows);

    constexpr int runs = 5;
    const Run empty = median(argv[0], emptyRoot.path(), runs);
    const Run big = median(argv[0], bigRoot.path(), runs);
    std::printf("start-up until the grid is painted (median of %d runs, peak RSS the highest)\n", runs);
    std::printf("empty table          %.3f s  %7.1f MB\n", empty.seconds, empty.peakKiB / 1024.0);
    std::printf("%-9d rows       %.3f s  %7.1f MB\n", rows, big.seconds, big.peakKiB / 1024.0);
    std::printf("time ratio           %.2f (goal <= 1.20)\n", big.seconds / empty.seconds);
    std::printf("extra memory         %+.1f MB (goal <= +50 MB)\n", (big.peakKiB - empty.peakKiB) / 1024.0);
    return 0;
}
