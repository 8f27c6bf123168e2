// The main window on a table of 10,000,000 rows, SQLite or a shared PostgreSQL table, against
// the same window on an empty table and against the engine's own client (sqlite3, psql) making
// the same reads: the start until the grid is painted, Last and a drag of the scroll bar to the
// middle until painted (while the table is being counted and once it is), and peak memory.
//
//   bench_big_table sqlite [ROWS]
//   scripts/with-postgres.sh bench_big_table postgres [ROWS]
#include "BenchPostgres.h"
#include "BoundGrid.h"
#include "ChildRuns.h"
#include "PaintProbe.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/Alias.h"
#include "dataset/DBNavigator.h"
#include "dataset/Sql.h"
#include "dataset/Table.h"
#include "scanlet/ScanletAliases.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace
{

using bench::onPostgres;

// Odd counts give medianOf a true middle value: of 7 sorted starts it takes index 3.
constexpr int startRuns = 7;
constexpr int moveRuns = 3;
constexpr int landmarkStep = 4096; // the table's landmarks, for the reads the clients repeat
constexpr int pageRows = 128;      // the grid's pages

// Separate XDG trees do not separate databases on one server, so the root's ending picks the name.
QString pgDatabase(const QString& root)
{
    return root.endsWith("empty") ? "scanlet_bench_empty" : "scanlet_bench_rows";
}

// ---- the window, in a child process ----

// Whether the table's row is on the screen.
bool shows(dataset::DBGrid* grid, int row)
{
    // An empty table has no row to wait for, so the first paint of the grid counts.
    if (grid->model()->rowCount() == 0)
        return true;
    // The model may hold only a part of the table, and tableRow(0) tells where that part begins.
    // If it begins at 4,999,936, row 5,000,000 is view row 64. A row before the part comes out
    // negative and is not on the screen.
    const int viewRow = row - grid->tableRow(0);
    return viewRow >= 0 && grid->visualRect(grid->model()->index(viewRow, 0)).intersects(grid->viewport()->rect());
}

// Ends the process instead of closing the window, so the time the parent measures holds no
// teardown. The Watch has no parent object and lasts as long as the process.
void endAtFirstPaint(dataset::DBGrid* grid)
{
    struct Watch : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            // A filter sees the event before the widget does. Queuing the exit lets the paint run
            // first; leaving right here would stop the clock before anything is drawn.
            if (event->type() == QEvent::Paint)
                QMetaObject::invokeMethod(
                    qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
            return false;
        }
    };
    grid->viewport()->installEventFilter(new Watch);
}

// Opens the window and ends at its first paint.
int paintedChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    // Installed before show, so that the first paint is not missed.
    endAtFirstPaint(testsupport::boundGrid(form));
    form.show();
    return app.exec();
}

// Opens the window, then presses Last and drags the scroll bar to the middle, first at once
// (while the table is being counted) and again once it is counted; writes the figures to file.
int movesChild(int argc, char** argv, const QString& file)
{
    QApplication app(argc, argv);
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    dataset::DBGrid* grid = testsupport::boundGrid(form);
    auto* navigator = form.findChild<dataset::DBNavigator*>("DBNavigator1");
    dataset::Table* table = form.targetOutput;
    bench::PaintProbe probe;
    // A paint of the grid's rows after which the row is on the screen.
    const auto gridShows = [grid](const std::function<int()>& row) {
        // row() is called at each paint, not when the condition is made, so the action itself may
        // settle which row is awaited. Paints of other widgets do not count.
        return [grid, row](QWidget* painted) { return painted == grid->viewport() && shows(grid, row()); };
    };
    // The bar the user drags: the one over the whole table when the view holds only part of it.
    const auto bar = [grid] {
        return grid->tableScrollBar()->isVisible() ? grid->tableScrollBar() : grid->verticalScrollBar();
    };
    const auto pressLast = [&] { navigator->button(dataset::DBNavigator::Button::Last)->click(); };
    // Follows the table's current record as Last moves it; a negative record number is taken as
    // row 0.
    const auto lastShown = gridShows([table] { return std::max(0, table->recNo()); });
    // Shared by reference: the drag sets it when it runs, and middleShown reads it at the paints
    // that follow.
    int middle = 0;
    const auto dragToMiddle = [&] {
        // The bar's value is taken as a row number: with a maximum of 9,999,980 the probe waits
        // for row 4,999,990.
        middle = bar()->maximum() / 2;
        // Pressing, moving and releasing the slider sends the signals of a mouse drag, which
        // setValue alone would not.
        bar()->setSliderDown(true);
        bar()->setSliderPosition(middle);
        bar()->setSliderDown(false);
    };
    const auto middleShown = gridShows([&middle] { return middle; });
    // Puts back both the current record and the scroll position, so that the next move starts from
    // the same place.
    const auto toTop = [&] {
        navigator->button(dataset::DBNavigator::Button::First)->click();
        bar()->setValue(0);
    };

    QElapsedTimer sinceShown;
    sinceShown.start();
    // No widget is passed for repainting, since showing the window paints the grid by itself.
    probe.measure([&] { form.show(); }, [grid](QWidget* painted) { return painted == grid->viewport(); });
    const bool countedAtOnce = table->countKnown(); // before Last: the figures "while counting" are not
    const double lastCounting = probe.measure(pressLast, lastShown, grid->viewport());
    const double middleCounting = probe.measure(dragToMiddle, middleShown, grid->viewport());
    // The wait is skipped when the count ended during the moves; otherwise the timer gives up
    // after 120 seconds.
    if (!table->countKnown()) {
        QEventLoop wait;
        QObject::connect(table, &dataset::Table::counted, &wait, &QEventLoop::quit);
        QTimer::singleShot(120000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // Runs from before show and takes in the two moves, so for a count that ended during them this
    // is the time until the moves were done.
    const double countedAfter = sinceShown.nsecsElapsed() / 1e6;
    const auto topShown = gridShows([] { return 0; });
    // Not recorded: it only brings row 0 back on the screen. Without it the last row could still
    // be showing, and the next Last would end at its first repaint.
    probe.measure(toTop, topShown, grid->viewport());
    const double lastCounted = probe.measure(pressLast, lastShown, grid->viewport());
    probe.measure(toTop, topShown, grid->viewport());
    const double middleCounted = probe.measure(dragToMiddle, middleShown, grid->viewport());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // movesMedian reads the figures back in this order, so the two lists must change together. The
    // temporary stream flushes when the statement ends.
    QTextStream(&out) << lastCounting << ' ' << middleCounting << ' ' << lastCounted << ' ' << middleCounted << ' '
                      << countedAfter << ' ' << usage.ru_maxrss << ' ' << (countedAtOnce ? 1 : 0) << ' '
                      << table->recordCount() << '\n';
    return 0;
}

// ---- the tables ----

// The barcode table with rows rows made by the engine itself, as the extraction would leave them.
void createTable(const QString& root, qint64 rows)
{
    bench::pointXdgAt(root);
    scanlet::useScanletAliases();
    if (onPostgres())
        bench::usePostgresDatabase(pgDatabase(root));
    const dataset::AliasDefinition alias = dataset::findAlias(scanlet::aliasName);
    {
        QSqlDatabase db =
            dataset::openDatabase(alias, scanlet::tableFile, "bench.setup", dataset::OpenMode::CreateStore);
        QSqlQuery count(db);
        if (count.exec("SELECT COUNT(*) FROM output") && count.next() && count.value(0).toLongLong() == rows) {
            std::printf("the table of %lld rows is there already\n", rows);
        } else {
            count = QSqlQuery();
            bench::refillBarcodeTable(db, onPostgres(),
                                      rows > 0 ? bench::generatedRowsSql(onPostgres(), rows) : QString());
        }
        count = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("bench.setup");
}

// ---- the engine's own client making the same reads ----

// The statements the window makes for each step on a dense table of rows rows (keys 1 to rows),
// as the engine's client sends them, and the milliseconds it reports for them.
struct Reads {
    QString start;
    QString last;
    QString middle;
};

Reads sameReads(qint64 rows)
{
    const bool pg = onPostgres();
    const QString key = pg ? "id" : "rowid";
    const QString columns = key + ", \"Barcode number\", \"Barcode type\", \"Timestamp\"";
    const QString version = pg ? "SELECT pg_current_snapshot()::text;\n" : "PRAGMA data_version;\n";
    // Asks for the lowest and the highest key. PostgreSQL adds its estimated row count, whose
    // leading comma is part of the argument so that SQLite's list simply ends.
    const QString extent =
        QString("SELECT (SELECT %1 FROM output ORDER BY %1 LIMIT 1), (SELECT %1 FROM output ORDER BY "
                "%1 DESC LIMIT 1)%2;\n")
            .arg(key, pg ? ", (SELECT reltuples FROM pg_class WHERE oid = to_regclass('\"output\"'))" : "");
    Reads reads;
    reads.start = "SELECT * FROM output WHERE 1 = 0;\n" + extent + version +
                  QString("SELECT %1 FROM output ORDER BY %1 ASC LIMIT 65 OFFSET 0;\n").arg(key) +
                  QString("SELECT %1 FROM output ORDER BY %2 ASC LIMIT %3 OFFSET 0;\n").arg(columns, key).arg(pageRows);
    // %3 stands twice, as the lower key bound and as the limit, and one arg call fills both. For
    // 10,000,000 rows this reads keys 10,000,000 down to 9,999,873.
    reads.last = version + QString("SELECT %1 FROM output ORDER BY %1 DESC LIMIT 65 OFFSET 0;\n").arg(key) +
                 QString("SELECT %1 FROM output WHERE %2 > %3 ORDER BY %2 DESC LIMIT %3 OFFSET 0;\n")
                     .arg(columns, key)
                     .arg(pageRows);
    // The two pages the middle of the screen spans, each from the landmark before it.
    const qint64 middle = rows / 2;
    // For 10,000,000 rows the middle is 5,000,000 and the pages begin at rows 4,999,936 and
    // 5,000,064. The landmark before both is 4,997,120, so the offsets are 2,816 and 2,944. An
    // offset stays below landmarkStep, however large the table.
    for (qint64 page : {middle - middle % pageRows, middle - middle % pageRows + pageRows}) {
        const qint64 mark = page - page % landmarkStep;
        // Rows count from 0 and keys from 1, hence mark + 1. The other two bounds leave out the
        // first and last 128 keys, the pages that the start and Last read.
        reads.middle += QString("SELECT %1 FROM output WHERE %2 >= %3 AND %2 > %4 AND %2 < %5 ORDER BY %2 ASC LIMIT "
                                "%6 OFFSET %7;\n")
                            .arg(columns, key)
                            .arg(mark + 1)
                            .arg(pageRows)
                            .arg(rows - pageRows + 1)
                            .arg(pageRows)
                            .arg(page - mark);
    }
    return reads;
}

// The client's own timing of the statements, summed: psql's \timing, sqlite3's .timer (which
// counts whole milliseconds, so there the statements run a hundred times).
double clientMilliseconds(const QString& root, const QString& statements)
{
    QProcess client;
    QString script;
    const int repeats = onPostgres() ? 1 : 100;
    if (onPostgres()) {
        script = "\\timing on\n" + statements;
        // -X skips the user's startup file, which could change the output, and -o sends the rows
        // away while the timings still come back.
        client.start("psql", {"-X", "-q", "-o", "/dev/null", "-h", qEnvironmentVariable("SCANLET_TEST_PGHOST"), "-p",
                              qEnvironmentVariable("SCANLET_TEST_PGPORT"), "-U",
                              qEnvironmentVariable("SCANLET_TEST_PGUSER"), "-d", pgDatabase(root)});
    } else {
        script = ".timer on\n.output /dev/null\n" + statements.repeated(repeats);
        client.start("sqlite3", {root + "/data/scanlet/output.db"});
    }
    // Closing the channel gives the client its end of input; without it the client would wait for
    // more and the unlimited wait below would not return.
    client.write(script.toUtf8());
    client.closeWriteChannel();
    client.waitForFinished(-1);
    const QString report = QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError());
    double total = 0;
    // psql reports milliseconds and sqlite3 seconds, hence the factor 1000 below. Timings adding
    // up to 0.250 s over 100 repeats come out as 2.5 ms.
    const QRegularExpression time(onPostgres() ? "Time: ([0-9.]+) ms" : "Run Time: real ([0-9.]+)");
    for (auto it = time.globalMatch(report); it.hasNext();)
        total += it.next().captured(1).toDouble() * (onPostgres() ? 1 : 1000);
    return total / repeats;
}

// One child's figures, in the order of its file. bench::highestPeak needs the member name peakKiB,
// and bench::medianOf takes members of type double.
struct Moves {
    double lastCounting, middleCounting, lastCounted, middleCounted, countedAfter;
    long peakKiB;
    int countedAtOnce;
    int rows;
};

Moves movesMedian(const char* self, const QString& root)
{
    const std::vector<Moves> runs = bench::childFigures<Moves>(
        self, root, "--moves", moveRuns, "the window's moves", [](QTextStream& in, const bench::Run&) {
            Moves m{};
            in >> m.lastCounting >> m.middleCounting >> m.lastCounted >> m.middleCounted >> m.countedAfter >>
                m.peakKiB >> m.countedAtOnce >> m.rows;
            return m;
        });
    // The first run supplies what has no median or peak: countedAtOnce and the row count.
    Moves result = runs.front();
    result.lastCounting = bench::medianOf(runs, &Moves::lastCounting);
    result.middleCounting = bench::medianOf(runs, &Moves::middleCounting);
    result.lastCounted = bench::medianOf(runs, &Moves::lastCounted);
    result.middleCounted = bench::medianOf(runs, &Moves::middleCounted);
    result.countedAfter = bench::medianOf(runs, &Moves::countedAfter);
    result.peakKiB = bench::highestPeak(runs);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--painted")
        return paintedChild(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--moves")
        return movesChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    const qint64 rows = bench::engineAndRows(argc, argv);
    bench::preferOffscreen();

    QCoreApplication setup(argc, argv);
    QTemporaryDir base;
    const QString emptyRoot = base.path() + "/empty";
    const QString bigRoot = base.path() + "/rows";
    QElapsedTimer filling;
    filling.start();
    createTable(emptyRoot, 0);
    createTable(bigRoot, rows);
    std::printf("tables made in %.1f s\n", filling.nsecsElapsed() / 1e9);

    const auto [empty, big] = bench::medians(argv[0], "--painted", emptyRoot, bigRoot, startRuns);
    const Moves emptyMoves = movesMedian(argv[0], emptyRoot);
    const Moves bigMoves = movesMedian(argv[0], bigRoot);

    const Reads reads = sameReads(rows);
    std::vector<double> start, last, middle;
    for (int i = 0; i < 3; ++i) {
        start.push_back(clientMilliseconds(bigRoot, reads.start));
        last.push_back(clientMilliseconds(bigRoot, reads.last));
        middle.push_back(clientMilliseconds(bigRoot, reads.middle));
    }
    const QString client = onPostgres() ? "psql" : "sqlite3";
    const auto label = [](const QString& text) { return text.leftJustified(28).toUtf8(); };

    std::printf("%s, %lld rows (start: median of %d runs; moves: median of %d)\n",
                onPostgres() ? "PostgreSQL" : "SQLite", rows, startRuns, moveRuns);
    std::printf("start until the grid is painted\n");
    std::printf("  %s%7.3f s  %7.1f MB\n", label("empty table").constData(), empty.seconds, empty.peakKiB / 1024.0);
    std::printf("  %s%7.3f s  %7.1f MB\n", label(QString("%1 rows").arg(rows)).constData(), big.seconds,
                big.peakKiB / 1024.0);
    std::printf("  %s%7.2f (goal <= 1.20)\n", label("ratio").constData(), big.seconds / empty.seconds);
    std::printf("  %s%7.2f ms\n", label(client + ", the same reads").constData(), bench::medianOf(start));
    std::printf("moves until painted           empty table  %lld rows\n", rows);
    const auto move = [&](const char* what, double onEmpty, double onRows) {
        std::printf("  %s%7.1f ms   %7.1f ms (goal <= 100)\n", label(what).constData(), onEmpty, onRows);
    };
    move(bigMoves.countedAtOnce ? "Last (already counted)" : "Last, while counting", emptyMoves.lastCounting,
         bigMoves.lastCounting);
    move(bigMoves.countedAtOnce ? "middle (already counted)" : "middle, while counting", emptyMoves.middleCounting,
         bigMoves.middleCounting);
    move("Last, counted", emptyMoves.lastCounted, bigMoves.lastCounted);
    move("middle, counted", emptyMoves.middleCounted, bigMoves.middleCounted);
    std::printf("  %s%7.2f ms\n", label(client + ", Last's reads").constData(), bench::medianOf(last));
    std::printf("  %s%7.2f ms\n", label(client + ", the middle's reads").constData(), bench::medianOf(middle));
    std::printf("  %s%7.0f ms (%d rows)\n", label("counted, after showing").constData(), bigMoves.countedAfter,
                bigMoves.rows);
    std::printf("peak memory with the moves    %7.1f MB   %7.1f MB: %+.1f MB (goal <= +50 MB)\n",
                emptyMoves.peakKiB / 1024.0, bigMoves.peakKiB / 1024.0,
                (bigMoves.peakKiB - emptyMoves.peakKiB) / 1024.0);
    return 0;
}
