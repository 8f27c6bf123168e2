// Extraction speed of the real window against the virtual scanner:
//   1. 500 barcodes at 9600 baud: wall time until the rows are on disk, against the time the
//      exchanged bytes take on the wire (11 bit times a byte); goal: ratio at most 1.05.
//   2. 9,000 barcodes with pacing off, as three extractions of 3,000 (an upload answer holds no
//      more than some 3,400 within the 64 KiB the library takes, six times a scanner's memory):
//      rows per second, against the sqlite3 program inserting
//      the same rows one transaction each with the table's settings during an extraction (no
//      wait for the disk; the window waits once at the end); goal: at least 0.7. Beside it,
//      sqlite3 waiting for the disk at every row, what a post outside an extraction costs.
#include "RealLibraryWindow.h"
#include "TempBarcodeStore.h"
#include "VirtualScanner.h"
#include "csp2/csp2.h"
#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"
#include "dataset/Sql.h"
#include "dataset/Table.h"
#include "scanlet/BarcodeTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{

constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 11;

struct Extraction {
    double wallSeconds = 0;
    qint64 wireBytes = 0;
    qsizetype rows = 0;
    QList<QStringList> stored;
};

qint64 bytesExchanged(const VirtualScanner& sim)
{
    const VirtualScanner::State state = sim.state();
    return state.number("bytes-sent") + state.number("bytes-received");
}

// Opens COM1 on the virtual scanner and clicks Extract, times times; the time runs from the first
// click to the end of the last handler, when the rows are on disk. Without controls, the grid
// and navigator are detached first, to tell their share of the time.
Extraction extract(const QStringList& simArgs, bool withControls = true, int times = 1)
{
    TempBarcodeStore store;
    VirtualScanner sim(simArgs);
    if (!sim.start())
        qFatal("the virtual scanner did not start: %s", qPrintable(sim.errorText()));
    qputenv("SCANLET_COM1", sim.devicePath().toLocal8Bit());
    RealLibraryWindow window;
    TMainForm& form = window.form;
    form.findChild<QAbstractButton*>("btnOpen")->click();
    if (!form.portOpen)
        qFatal("COM1 did not open: %s", csp2LastErrorText());

    if (!withControls) {
        form.findChild<dataset::DBGrid*>("DBGrid1")->setDataSource(nullptr);
        form.findChild<dataset::DBNavigator*>("DBNavigator1")->setDataSource(nullptr);
    }
    QElapsedTimer clock;
    const qint64 bytesBefore = bytesExchanged(sim);
    clock.start();
    for (int i = 0; i < times; ++i)
        form.findChild<QAbstractButton*>("btnUpload")->click();
    const qint64 onDiskNs = clock.nsecsElapsed();
    Extraction result;
    result.wallSeconds = static_cast<double>(onDiskNs) / 1e9;
    result.wireBytes = bytesExchanged(sim) - bytesBefore;
    result.stored = store.rows();
    result.rows = result.stored.size();
    return result;
}

// The sqlite3 program inserting the same rows, each its own transaction, in write-ahead mode with
// the synchronous setting given.
double sqliteSeconds(const QList<QStringList>& rows, const char* synchronous)
{
    QTemporaryDir dir;
    QFile script(dir.filePath("insert.sql"));
    script.open(QIODevice::WriteOnly);
    QStringList columns = scanlet::barcodeFields();
    for (QString& column : columns)
        column = dataset::quoteIdentifier(column) + " TEXT";
    script.write(QString("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=%1;\n").arg(synchronous).toUtf8());
    script.write(QString("CREATE TABLE output (%1);\n").arg(columns.join(", ")).toUtf8());
    for (const QStringList& row : rows)
        script.write(QString("INSERT INTO output VALUES ('%1', '%2', '%3');\n").arg(row[0], row[1], row[2]).toUtf8());
    script.close();

    QProcess sqlite;
    sqlite.setStandardInputFile(script.fileName());
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    sqlite.start("sqlite3", {dir.filePath(scanlet::tableFile)});
    if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0)
        qFatal("sqlite3 failed: %s", qPrintable(sqlite.errorString()));
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SCANLET_BINARY_DIR"))
        qputenv("SCANLET_BINARY_DIR", SCANLET_BUILD_DIR);
    QApplication app(argc, argv);

    const Extraction paced = extract({"--generate", "500"});
    const double wireSeconds = static_cast<double>(paced.wireBytes) * kBitsPerByte / kBaud;
    std::printf("500 barcodes at 9600 baud: %lld rows, wall %.3f s until the rows were on disk, wire %.3f s "
                "(%lld bytes), ratio %.3f (goal <= 1.05)\n",
                static_cast<long long>(paced.rows), paced.wallSeconds, wireSeconds,
                static_cast<long long>(paced.wireBytes), paced.wallSeconds / wireSeconds);

    const Extraction fast = extract({"--generate", "3000", "--no-pacing"}, true, 3);
    const double toolRate = static_cast<double>(fast.rows) / fast.wallSeconds;
    const double sqliteRate = static_cast<double>(fast.rows) / sqliteSeconds(fast.stored, "NORMAL");
    const double syncedRate = static_cast<double>(fast.rows) / sqliteSeconds(fast.stored, "FULL");
    std::printf(
        "9000 barcodes (3 x 3000), pacing off: %lld rows in %.3f s = %.0f rows/s; sqlite3, one transaction a row: "
        "%.0f rows/s; ratio %.3f (goal >= 0.7)\n",
        static_cast<long long>(fast.rows), fast.wallSeconds, toolRate, sqliteRate, toolRate / sqliteRate);
    std::printf("  sqlite3 waiting for the disk at every row (synchronous=FULL): %.0f rows/s\n", syncedRate);
    const Extraction bare = extract({"--generate", "3000", "--no-pacing"}, false, 3);
    const double bareRate = static_cast<double>(bare.rows) / bare.wallSeconds;
    std::printf("  the same with the grid and navigator detached: %.0f rows/s, ratio %.3f\n", bareRate,
                bareRate / sqliteRate);
    return 0;
}
