// The Find Barcodes window on a big table: the first page painted after the last keystroke of
// an exact, a prefix and a substring search, after a type filter, a time range and a click on
// each header, a drag to the middle of a sorted, filtered view, and the window's peak memory
// over an empty table's; and each index's build time and size.
//
//   build/bench/find/bench_find sqlite [ROWS]
//   scripts/with-postgres.sh build/bench/find/bench_find postgres [ROWS]
#include "ChildRuns.h"
#include "PaintProbe.h"

#include "browse/TFindBarcodes.h"
#include "dataset/FieldIndexes.h"
#include "dataset/QueryGrid.h"
#include "dataset/QueryModel.h"
#include "dataset/QueryReader.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/Catalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace
{

// main sets BENCH_ENGINE from its first argument before any table is made, so each later call
// gives the same answer. A child started with --window returns from main before that point and
// reaches its engine through the alias alone.
bool onPostgres()
{
    return qEnvironmentVariable("BENCH_ENGINE") == "postgres";
}

// 13-digit barcodes, 2,000,000 of them each scanned about five times over a year, four types.
QString generatedRowsSql(qint64 rows)
{
    // Both engines make the same rows. 7919 shares no factor with 2,000,000, so (i * 7919) %
    // 2000000 takes every value once before it repeats: row 1 has 4006381007919, and so has row
    // 2,000,001. As 2,000,000 is a multiple of 4, a repeated number also keeps its type. Rows are
    // 3 seconds apart, so ten million of them span some 347 days. PostgreSQL arrays start at 1,
    // hence the + 1 there.
    const QString sql =
        onPostgres()
            ? QString("INSERT INTO output (\"Barcode number\", \"Barcode type\", \"Timestamp\") SELECT (4006381000000 "
                      "+ (i * 7919) % 2000000)::text, (ARRAY['Code 128', 'EAN-13', 'EAN-8', 'UPC-A'])[i % 4 + 1], "
                      "to_char(TIMESTAMP '2026-01-01' + i * 3 * INTERVAL '1 second', 'YYYY-MM-DD HH24:MI:SS') "
                      "FROM generate_series(0::bigint, %1) i")
            : QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT INTO "
                      "output SELECT printf('%d', 4006381000000 + (i * 7919) % 2000000), CASE i % 4 WHEN 0 THEN "
                      "'Code 128' WHEN 1 THEN 'EAN-13' WHEN 2 THEN 'EAN-8' ELSE 'UPC-A' END, "
                      "datetime(1767225600 + i * 3, 'unixepoch') FROM n");
    // Both generators include their upper bound, so rows 0 to rows - 1 are made. SQLite's
    // recursion yields row 0 whatever the bound, so rows must be at least 1; createTable sees to
    // that.
    return sql.arg(rows - 1);
}

// With BENCH_FIND_CATALOGUE=N, a catalogue of N items among the table's barcodes, so that the
// window shows their names: the figures then include the look-up of each page's names.
qint64 catalogueItems()
{
    // An unset variable reads as an empty text and gives 0, which addCatalogue takes as no
    // catalogue.
    return qEnvironmentVariable("BENCH_FIND_CATALOGUE").toLongLong();
}

// Takes every twentieth barcode number: item 5 is 4006381000100. The table's numbers span
// 2,000,000, so up to 100,000 items lie within their range. The values go in by position, in
// createCatalogue's column order; the 1 is the expected number, which may not be NULL, while
// location and price stay NULL.
QString generatedCatalogueSql(qint64 items)
{
    const QString sql =
        onPostgres() ? QString("INSERT INTO catalogue SELECT (4006381000000 + i * 20)::text, 'Item ' || i, 1, NULL, "
                               "NULL FROM generate_series(0::bigint, %1) i")
                     : QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT "
                               "INTO catalogue SELECT printf('%d', 4006381000000 + i * 20), 'Item ' || i, 1, NULL, "
                               "NULL FROM n");
    return sql.arg(items - 1);
}

// A failed statement ends the whole program, so that no figure is ever taken on a table only
// partly made.
void run(const QSqlDatabase& db, const QString& sql)
{
    try {
        dataset::execute(db, sql, {}, "The benchmark's table");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(1);
    }
}

// The drop comes before the test for a count, because a PostgreSQL database may still hold an
// earlier run's catalogue, which would otherwise add name look-ups to a run without one. It also
// lets createCatalogue, which leaves an existing table alone, start afresh.
void addCatalogue(const QSqlDatabase& db)
{
    run(db, "DROP TABLE IF EXISTS catalogue");
    if (catalogueItems() <= 0)
        return;
    scanlet::createCatalogue(db);
    run(db, generatedCatalogueSql(catalogueItems()));
}

// The two roots get a database each, so that the empty table and the filled one exist side by
// side. The choice rests on the folder name "empty" that main gives. The names go into SQL
// unquoted and must stay plain lower-case words.
QString pgDatabase(const QString& root)
{
    return root.endsWith("empty") ? "scanlet_find_empty" : "scanlet_find_rows";
}

// Points the alias of the current XDG root at the given database, creating that first if need be.
// createTable must have called pointXdgAt and useScanletAliases before, since the alias changed
// here is the one found there.
void usePostgres(const QString& database)
{
    QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", "bench.server");
    server.setHostName(qEnvironmentVariable("SCANLET_TEST_PGHOST"));
    server.setPort(qEnvironmentVariableIntValue("SCANLET_TEST_PGPORT"));
    server.setUserName(qEnvironmentVariable("SCANLET_TEST_PGUSER"));
    // The target database may not exist yet, so the connection goes to the server's standard one.
    server.setDatabaseName("postgres");
    if (!server.open()) {
        std::fprintf(stderr, "cannot reach the PostgreSQL server: run under scripts/with-postgres.sh\n");
        std::exit(1);
    }
    {
        // CREATE DATABASE has no IF NOT EXISTS in PostgreSQL, so the server's list is asked first.
        // The block ends the query's life before its connection is removed.
        QSqlQuery exists(server);
        exists.exec("SELECT 1 FROM pg_database WHERE datname = '" + database + "'");
        if (!exists.next())
            run(server, "CREATE DATABASE " + database);
    }
    server.close();
    // Qt wants no handle left on a connection when it is removed, so this one is emptied first.
    server = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench.server");
    dataset::AliasDefinition alias = dataset::findAlias(scanlet::aliasName);
    alias.driver = dataset::AliasDefinition::Driver::PostgreSQL;
    alias.host = qEnvironmentVariable("SCANLET_TEST_PGHOST");
    alias.port = qEnvironmentVariableIntValue("SCANLET_TEST_PGPORT");
    alias.user = qEnvironmentVariable("SCANLET_TEST_PGUSER");
    alias.database = database;
    dataset::defineAlias(alias);
}

// Makes the barcode table under the given root, with the number of rows given, and an optional
// catalogue. The order matters: the root is chosen before the aliases are set up in it, and the
// alias is turned to PostgreSQL before the database is opened through it.
void createTable(const QString& root, qint64 rows)
{
    bench::pointXdgAt(root);
    scanlet::useScanletAliases();
    if (onPostgres())
        usePostgres(pgDatabase(root));
    {
        QSqlDatabase db = dataset::openDatabase(dataset::findAlias(scanlet::aliasName), scanlet::tableFile,
                                                "bench.setup", dataset::OpenMode::CreateStore);
        // Keeps PostgreSQL from printing a notice when a table to be dropped does not exist.
        if (onPostgres())
            run(db, "SET client_min_messages = warning");
        run(db, "DROP TABLE IF EXISTS output");
        dataset::createTextTable(db, "output", scanlet::barcodeFields());
        // With no rows wanted the generator must not run: on SQLite it would still insert row 0.
        if (rows > 0)
            run(db, generatedRowsSql(rows));
        addCatalogue(db);
        // Gives the planner its statistics and marks the pages as visible to all now, rather than
        // leaving it to autovacuum, which could start in the middle of a measurement.
        if (onPostgres())
            run(db, "VACUUM ANALYZE output");
        db.close();
    }
    QSqlDatabase::removeDatabase("bench.setup");
}

// Builds on the filled table the indexes that it lacks, one at a time, so that each has its own
// time and size. The root is set again because createTable last left it at whichever table was
// made last.
void buildIndexes(const QString& root)
{
    bench::pointXdgAt(root);
    dataset::QueryReader reader(scanlet::aliasName, scanlet::tableFile);
    dataset::FieldIndexes indexes(reader);
    for (const dataset::FieldIndexes::Index& index : indexes.missing(reader.target().fields)) {
        const dataset::FieldIndexes::Built built = indexes.create(index);
        std::printf("  index %-28s built in %6.1f s, %7.1f MB (estimated beforehand: %.0f MB)\n",
                    qPrintable(index.name), built.seconds, built.bytes / 1048576.0, index.estimatedBytes / 1048576.0);
    }
    // PostgreSQL gathers statistics on an index's expressions only once the index exists, so the
    // earlier ANALYZE cannot have covered these.
    if (onPostgres())
        dataset::execute(reader.database(), "ANALYZE output", {}, "analyze");
}

// ---- the window, in a child process ----

struct Figures {
    // All in milliseconds. The two names ending in First stop at the first rows painted, the
    // others at a whole page, except counted, which is the wait for the row count. windowChild
    // writes the fields and windowRun reads them as bare numbers in this order, so a new field has
    // to be added in all three places.
    double exactFirst, exact, prefixFirst, prefix, substring, rare, type, range, sortNumber, sortType, sortTime,
        sortDown, middle, counted;
};

// Drives one window through all the steps and writes the figures to the file. It needs a process
// of its own because the peak memory is the process's highest mark, which never falls: in the
// parent, filling the tables would count too. Returns 1 when a wait runs out or the file cannot be
// opened.
int windowChild(int argc, char** argv, const QString& file)
{
    QApplication app(argc, argv);
    scanlet::useScanletAliases();
    TFindBarcodes window(scanlet::aliasName, scanlet::tableFile);
    window.resize(900, 700);
    if (qEnvironmentVariableIsSet("BENCH_FIND_ROWS_HELD"))
        window.grid()->setRowsHeld(qEnvironmentVariableIntValue("BENCH_FIND_ROWS_HELD"));
    window.present();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    dataset::QueryGrid* grid = window.grid();
    dataset::QueryModel* model = window.model();
    int pages = 0;
    // Counts the pages of the current result only: a reset of the model starts again from 0, so a
    // late page of the old result cannot end a measurement.
    QObject::connect(model, &dataset::QueryModel::pageRead, [&pages] { ++pages; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&pages] { pages = 0; });
    bench::PaintProbe probe;
    // An empty table never gets a row, so a known count also ends the wait.
    if (!QTest::qWaitFor([&] { return model->countKnown() || model->rowCount() > 0; }, 60000))
        return 1;
    // An empty table is measured only for its memory: nothing there is ever read again.
    const bool emptyTable = model->rowCount() == 0;
    // Painted with rows of the new result, or with none when nothing matches; complete: its
    // whole first page, not only the rows that start with the text searched for.
    bool complete = true;
    const auto shown = [&](QWidget* painted) {
        if (painted != grid->viewport() || (pages == 0 && !emptyTable) || (complete && model->provisional()))
            return false;
        // rowAt gives -1 when no row lies at the top edge; row 0 is then looked at. A null value
        // there means that the row is on screen but not read yet.
        const int top = std::max(0, grid->rowAt(0));
        return model->rowCount() == 0 || !grid->model()->index(top, 0).data().isNull();
    };
    const bool trace = qEnvironmentVariableIsSet("BENCH_FIND_TRACE");
    const auto measure = [&](const std::function<void()>& action) {
        // What the step before asked for has arrived, so that no page of it counts for this one.
        QTest::qWait(300);
        pages = 0;
        const double ms = probe.measure(action, shown, grid->viewport());
        QTest::qWait(50);
        if (trace) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::fprintf(stderr, "%.1f ms, peak %.1f MB\n", ms, usage.ru_maxrss / 1024.0);
        }
        return ms;
    };
    auto* search = window.findChild<QLineEdit*>("edSearch");
    auto* type = window.findChild<QComboBox*>("cbType");
    auto* from = window.findChild<QLineEdit*>("edFrom");
    auto* to = window.findChild<QLineEdit*>("edTo");
    // The last keystroke of each search; the ones before it were typed into the box already.
    const auto typed = [&](const QString& text, bool wholePage = true) {
        // The setting outlasts the call: the last search leaves it true, so the filters, sorts and
        // the drag that follow wait for a whole page as well.
        complete = wholePage;
        return measure([&, text] {
            search->setText(text.chopped(1));
            QTest::keyClick(search, text.back().toLatin1());
        });
    };
    const auto peakNow = [&](const char* when) {
        if (!trace)
            return;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "%s: peak %.1f MB\n", when, usage.ru_maxrss / 1024.0);
    };
    peakNow("shown");
    QTest::qWait(500);
    peakNow("settled");
    Figures f{};
    f.exactFirst = typed("4006381923456", false);
    // Back to the unfiltered view, outside the timed part, so that the second search starts where
    // the first one did.
    search->clear();
    f.exact = typed("4006381923456");
    f.prefixFirst = typed("40063811", false);
    search->clear();
    f.prefix = typed("40063811");
    // Many numbers hold these digits, among them 4006381234000 to 4006381234999, so a page fills
    // early. The next search fits only 4006382999999, the highest number made.
    f.substring = typed("81234");
    // In the middle of five rows' numbers only: the scan reads the whole table for them.
    f.rare = typed("2999999");
    search->clear();
    // The type list is filled after the window shows, and choosing a type that is not in it yet
    // would change nothing. An empty table has no types to wait for.
    if (!emptyTable && !QTest::qWaitFor([&] { return type->count() > 1; }, 60000))
        return 1;
    f.type = measure([&] { type->setCurrentText("UPC-A"); });
    type->setCurrentIndex(0);
    // The same day at both ends means that whole day: 86,400 / 3 = 28,800 rows. June 1 is 151 days
    // in, so it starts at row 4,348,800, and a smaller table has none of it.
    f.range = measure([&] {
        from->setText("2026-06-01");
        to->setText("2026-06-01");
    });
    from->clear();
    to->clear();
    QHeaderView* header = grid->horizontalHeader();
    const auto click = [&](int section) {
        return measure([&, section] {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        });
    };
    f.sortNumber = click(0);
    f.sortType = click(1);
    f.sortTime = click(2);
    // A second click on the same header turns the order round. That order stays for the view that
    // is counted and dragged below.
    f.sortDown = click(2);
    // A sorted, filtered view, counted; then the scroll bar dragged to its middle.
    type->setCurrentText("EAN-13");
    QElapsedTimer counting;
    counting.start();
    if (!QTest::qWaitFor([&] { return model->countKnown(); }, 600000))
        return 1;
    f.counted = counting.nsecsElapsed() / 1e6;
    QTest::qWait(100);
    f.middle = measure([&] {
        QScrollBar* bar = grid->tableScrollBar()->isVisible() ? grid->tableScrollBar() : grid->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QTextStream(&out) << f.exactFirst << ' ' << f.exact << ' ' << f.prefixFirst << ' ' << f.prefix << ' ' << f.substring
                      << ' ' << f.rare << ' ' << f.type << ' ' << f.range << ' ' << f.sortNumber << ' ' << f.sortType
                      << ' ' << f.sortTime << ' ' << f.sortDown << ' ' << f.middle << ' ' << f.counted << ' '
                      << usage.ru_maxrss << '\n';
    return 0;
}

struct Result {
    Figures figures;
    // As getrusage gives it, which on Linux is in KiB.
    long peakKiB;
};

// Starts this program again with --window on the given root, a single time, so the list holds one
// result.
Result windowRun(const char* self, const QString& root)
{
    const std::vector<Result> runs =
        bench::childFigures<Result>(self, root, "--window", 1, "the window", [](QTextStream& in, const bench::Run&) {
            Result r{};
            Figures& f = r.figures;
            in >> f.exactFirst >> f.exact >> f.prefixFirst >> f.prefix >> f.substring >> f.rare >> f.type >> f.range >>
                f.sortNumber >> f.sortType >> f.sortTime >> f.sortDown >> f.middle >> f.counted >> r.peakKiB;
            return r;
        });
    return runs.front();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the check of the engine's name, which would turn the child away.
    if (argc > 2 && std::string(argv[1]) == "--window")
        return windowChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc < 2 || (std::string(argv[1]) != "sqlite" && std::string(argv[1]) != "postgres")) {
        std::fprintf(stderr, "usage: %s sqlite|postgres [ROWS]\n", argv[0]);
        return 2;
    }
    qputenv("BENCH_ENGINE", argv[1]);
    const qint64 rows = argc > 2 ? std::atoll(argv[2]) : 10000000;
    bench::preferOffscreen();
    QCoreApplication setup(argc, argv);
    // Made in the current folder, so the tables take their space, and their speed, from the disk
    // that it is on.
    QTemporaryDir base(QDir::currentPath() + "/bench-find-XXXXXX");
    const QString emptyRoot = base.path() + "/empty";
    const QString bigRoot = base.path() + "/rows";
    QElapsedTimer filling;
    filling.start();
    createTable(emptyRoot, 0);
    createTable(bigRoot, rows);
    std::printf("%s, %lld rows (made in %.1f s)\n", onPostgres() ? "PostgreSQL" : "SQLite", rows,
                filling.nsecsElapsed() / 1e9);
    if (catalogueItems() > 0)
        std::printf("a catalogue of %lld items: the window shows their names\n", catalogueItems());
    std::printf("indexes (scanlet-db index)\n");
    buildIndexes(bigRoot);
    // The empty table gets the same indexes, so that the two windows differ in their rows alone.
    buildIndexes(emptyRoot);

    const Result empty = windowRun(argv[0], emptyRoot);
    const Result big = windowRun(argv[0], bigRoot);
    const Figures& f = big.figures;
    // The goal is only printed beside the figure: a missed one does not change the exit code.
    const auto line = [](const char* what, double ms, const char* goal) {
        std::printf("  %-46s %8.1f ms (goal < %s ms)\n", what, ms, goal);
    };
    std::printf("first page painted, on %lld rows\n", rows);
    line("exact search: its rows, through the index", f.exactFirst, "100");
    std::printf("  %-46s %8.1f ms\n", "  the whole first page of rows containing it", f.exact);
    line("prefix search: its rows, through the index", f.prefixFirst, "100");
    std::printf("  %-46s %8.1f ms\n", "  the whole first page of rows containing it", f.prefix);
    line("substring search (a page of many matches)", f.substring, "300");
    std::printf("  %-46s %8.1f ms (no index serves it; a page that never fills)\n",
                "substring of 5 rows only, after the last keystroke", f.rare);
    line("type filter", f.type, "100");
    line("time range (one day)", f.range, "100");
    line("sort by Barcode number", f.sortNumber, "100");
    line("sort by Barcode type", f.sortType, "100");
    line("sort by Timestamp", f.sortTime, "100");
    line("sort by Timestamp, descending", f.sortDown, "100");
    line("drag to the middle of a sorted, filtered view", f.middle, "100");
    std::printf("  %-46s %8.1f ms\n", "that view counted, after it showed", f.counted);
    // The empty table's window stands for what the program needs anyway: 184,320 KiB against
    // 143,360 KiB prints as 180.0, 140.0 and +40.0 MB.
    std::printf("peak memory of the window: %.1f MB, on an empty table %.1f MB: %+.1f MB (goal <= +50 MB)\n",
                big.peakKiB / 1024.0, empty.peakKiB / 1024.0, (big.peakKiB - empty.peakKiB) / 1024.0);
    return 0;
}
