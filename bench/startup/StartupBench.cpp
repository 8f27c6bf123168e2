// Start-up of the main window until it is shown and its grid painted, on a table of 1,000,000
// rows against the same on an empty table: wall time and peak memory of a fresh process each.
#include "BoundGrid.h"
#include "ChildRuns.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/Table.h"
#include "dataset/TableModel.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace
{

// The queued call runs once control is back in the event loop, so a paint in progress is finished
// first. std::_Exit skips destructors and exit handlers, which keeps teardown out of the measured
// time.
void endNow()
{
    QMetaObject::invokeMethod(
        qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
}

// Ends the process as soon as the grid has painted its rows (and, with untilCounted, once the
// grid knows the table's full length).
class PaintWatch : public QObject
{
  public:
    PaintWatch(dataset::DBGrid* grid, bool untilCounted) : m_grid(grid), m_untilCounted(untilCounted) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter sees the event before the viewport does, so the rows are not drawn yet at this
        // point. With untilCounted, a paint made while the count is still unknown is passed over.
        if (event->type() == QEvent::Paint && !(m_untilCounted && !m_grid->tableModel()->table()->countKnown()))
            endNow();
        // False lets the event go on to the viewport, which then really paints.
        return false;
    }

  private:
    dataset::DBGrid* m_grid;
    bool m_untilCounted;
};

int child(int argc, char** argv, bool untilCounted)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    dataset::DBGrid* grid = testsupport::boundGrid(form);
    PaintWatch watch(grid, untilCounted);
    // Installed before show, so that the first paint is not missed. The filter goes on the
    // viewport because that is the widget on which the rows are painted.
    grid->viewport()->installEventFilter(&watch);
    // The count may finish with no further paint to follow, so the signal ends the process too.
    // Whichever comes first wins.
    if (untilCounted)
        QObject::connect(form.targetOutput, &dataset::Table::counted, endNow);
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--painted")
        return child(argc, argv, false);
    if (argc > 1 && std::string(argv[1]) == "--counted")
        return child(argc, argv, true);
    // Text that is not a number reads as 0, which makes the second table empty as well.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    bench::preferOffscreen();

    QCoreApplication setup(argc, argv);
    QTemporaryDir emptyRoot;
    QTemporaryDir bigRoot;
    // The folder must be set before the table is created, once for each table.
    bench::pointXdgAt(emptyRoot.path());
    bench::createBarcodeTable(0);
    bench::pointXdgAt(bigRoot.path());
    bench::createBarcodeTable(rows);

    // An odd number of runs has a true middle value.
    constexpr int runs = 11;
    const auto [empty, big] = bench::medians(argv[0], "--painted", emptyRoot.path(), bigRoot.path(), runs);
    const auto [emptyCounted, bigCounted] =
        bench::medians(argv[0], "--counted", emptyRoot.path(), bigRoot.path(), runs);
    std::printf("start-up until the grid is painted (median of %d runs, peak RSS the highest)\n", runs);
    std::printf("empty table          %.3f s  %7.1f MB\n", empty.seconds, empty.peakKiB / 1024.0);
    // Padding the number to nine places keeps the columns in line with the empty table's row.
    std::printf("%-9d rows       %.3f s  %7.1f MB\n", rows, big.seconds, big.peakKiB / 1024.0);
    // For example, 0.300 s against 0.250 s gives 1.20, which just meets the goal.
    std::printf("time ratio           %.2f (goal <= 1.20)\n", big.seconds / empty.seconds);
    std::printf("extra memory         %+.1f MB (goal <= +50 MB)\n", (big.peakKiB - empty.peakKiB) / 1024.0);
    std::printf("until the grid also knows all %d rows (counted in the background)\n", rows);
    std::printf("empty table          %.3f s  %7.1f MB\n", emptyCounted.seconds, emptyCounted.peakKiB / 1024.0);
    std::printf("%-9d rows       %.3f s  %7.1f MB\n", rows, bigCounted.seconds, bigCounted.peakKiB / 1024.0);
    std::printf("time ratio           %.2f\n", bigCounted.seconds / emptyCounted.seconds);
    return 0;
}
