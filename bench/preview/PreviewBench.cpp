// The Barcode Report's preview in the real window, on a table of 1,000,000 rows and on an empty
// one: from the click until its first page is painted, the last page until painted (at once, and
// once the preview has recorded where the rows stand), and the process's peak memory against the
// same window that shows no preview.
//
//   bench_preview [ROWS]
#include "BenchTable.h"
#include "BoundGrid.h"
#include "ChildRuns.h"
#include "PaintProbe.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "reportengine/PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr int runs = 5;
constexpr int settleMs = 3000; // for the preview to record where the rows stand, between events

// Looks the window up among the visible top-level widgets each time, because none exists before
// the click. Null means no preview is showing.
reportengine::PreviewWindow* openPreview()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<reportengine::PreviewWindow*>(window); preview && preview->isVisible())
            return preview;
    return nullptr;
}

// A null preview gives a null page, so callers can ask before the window exists. A preview that
// does exist must contain a QScrollArea, as the result of findChild is used at once.
QWidget* pageOf(reportengine::PreviewWindow* preview)
{
    return preview ? preview->findChild<QScrollArea*>()->widget() : nullptr;
}

int previewRun(TMainForm& form, bench::PaintProbe& probe, const QString& file);

// The main window, shown and its grid painted; with the preview, or alone.
int windowChild(int argc, char** argv, const QString& previewFigures)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    dataset::DBGrid* grid = testsupport::boundGrid(form);
    bench::PaintProbe probe;
    // This time is thrown away. Waiting for the grid's viewport keeps the main window's first
    // paint out of the preview's figures.
    probe.measure([&] { form.show(); }, [grid](QWidget* painted) { return painted == grid->viewport(); });
    // An empty file name stops the process here, so its peak memory is that of the window alone.
    return previewFigures.isEmpty() ? 0 : previewRun(form, probe, previewFigures);
}

// The Barcode Report's preview and its last page; the figures go to file.
int previewRun(TMainForm& form, bench::PaintProbe& probe, const QString& file)
{
    // The test of painted comes first because pageOf returns null while no preview is open, and
    // two nulls would otherwise count as a match.
    const auto pagePainted = [](QWidget* painted) { return painted && painted == pageOf(openPreview()); };

    const double first = probe.measure([&] { form.Button2Click(); }, pagePainted);
    reportengine::PreviewWindow* preview = openPreview();
    // Leaves with status 1 before the figures file is written.
    if (!preview)
        return 1;
    // Returns a callable that probe.measure can start. The action is found by its object name, so
    // the strings used below must match the names set in the preview.
    const auto toPage = [preview](const char* action) {
        return [preview, action] { preview->findChild<QAction*>(action)->trigger(); };
    };
    // Must come before the settling wait: this figure is the jump made right after the first page
    // appears.
    const double lastAtOnce = probe.measure(toPage("actionLast"), pagePainted, pageOf(preview));
    const int pages = preview->pageCount();
    // Goes back so that the second jump to the end changes the page again; its time is not kept.
    probe.measure(toPage("actionFirst"), pagePainted, pageOf(preview));
    // A nested event loop, not a sleep: the preview does its recording between events, so events
    // must keep running for these 3000 ms.
    QEventLoop settle;
    QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
    settle.exec();
    const double lastSettled = probe.measure(toPage("actionLast"), pagePainted, pageOf(preview));

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // Four values separated by spaces, in the order in which previewMedians reads them; change
    // both together. The temporary stream flushes into the file when the statement ends.
    QTextStream(&out) << first << ' ' << lastAtOnce << ' ' << lastSettled << ' ' << pages << '\n';
    return 0;
}

// The times are in milliseconds. All but peakKiB come from the child's file.
struct Figures {
    double first, lastAtOnce, lastSettled;
    int pages;
    long peakKiB;
};

Figures previewMedians(const char* self, const QString& root)
{
    const std::vector<Figures> all = bench::childFigures<Figures>(
        self, root, "--preview", runs, "the preview", [](QTextStream& in, const bench::Run& run) {
            Figures f{};
            in >> f.first >> f.lastAtOnce >> f.lastSettled >> f.pages;
            // The child does not write its own peak; it comes from the parent's record of the run.
            f.peakKiB = run.peakKiB;
            return f;
        });
    // The copy supplies pages, which is taken from the first run. Each time below gets its own
    // median, so one result can combine figures from different runs.
    Figures result = all.front();
    result.first = bench::medianOf(all, &Figures::first);
    result.lastAtOnce = bench::medianOf(all, &Figures::lastAtOnce);
    result.lastSettled = bench::medianOf(all, &Figures::lastSettled);
    result.peakKiB = bench::highestPeak(all);
    return result;
}

long windowPeak(const char* self, const QString& root)
{
    long peak = 0;
    for (int i = 0; i < runs; ++i)
        peak = std::max(peak, bench::runChild(self, root, "--window").peakKiB);
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--window")
        return windowChild(argc, argv, {});
    // The program starts itself again as its child, here with the figures file as second argument.
    // These modes are tested before ROWS is read.
    if (argc > 2 && std::string(argv[1]) == "--preview")
        return windowChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    const qint64 rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    bench::preferOffscreen();

    // The parent needs no window, so a core application is enough; each child builds its own
    // QApplication.
    QCoreApplication setup(argc, argv);
    QTemporaryDir emptyRoot;
    QTemporaryDir bigRoot;
    // Each table is created under the folder set just before it, so the two calls of a pair must
    // stay in this order. Both temporary folders are removed when main returns, after the last
    // child has run.
    bench::pointXdgAt(emptyRoot.path());
    bench::createGeneratedBarcodeTable(0);
    bench::pointXdgAt(bigRoot.path());
    bench::createGeneratedBarcodeTable(rows);

    const Figures empty = previewMedians(argv[0], emptyRoot.path());
    const Figures big = previewMedians(argv[0], bigRoot.path());
    const long bigWindow = windowPeak(argv[0], bigRoot.path());

    std::printf("Barcode Report preview (median of %d runs; peak memory the highest)\n", runs);
    std::printf("                                  empty table  %lld rows (%d pages)\n", rows, big.pages);
    std::printf("  first page painted              %7.1f ms   %7.1f ms (goal <= 300)\n", empty.first, big.first);
    std::printf("  last page, asked at once        %7.1f ms   %7.1f ms\n", empty.lastAtOnce, big.lastAtOnce);
    // The integer division turns 3000 ms into the 3 printed in the label.
    std::printf("  last page, %d s later            %7.1f ms   %7.1f ms (goal <= 50)\n", settleMs / 1000,
                empty.lastSettled, big.lastSettled);
    std::printf("  peak memory, window and preview %7.1f MB   %7.1f MB\n", empty.peakKiB / 1024.0,
                big.peakKiB / 1024.0);
    std::printf("  peak memory, the window alone                %7.1f MB\n", bigWindow / 1024.0);
    // A big-table peak of 204800 KiB against 153600 KiB for the window alone prints +50.0. The
    // goals are only printed; missing one does not change the exit status.
    std::printf("  the preview's part                           %+7.1f MB (goal <= +50 MB)\n",
                (big.peakKiB - bigWindow) / 1024.0);
    return 0;
}
