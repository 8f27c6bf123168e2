// Erase all of 100,000 rows with the grid bound and shown, against the sqlite3 program
// deleting the same rows one statement at a time with the same journal and synchronous settings
// (WAL, synchronous=NORMAL: a deletion does not wait for the disk). Each side runs three times
// on a fresh copy of the table, alternating, and the medians are compared.
#include "BenchTable.h"
#include "BoundGrid.h"
#include "ModalAnswer.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// From the press of OK until the grid has repainted, empty. The click comes through the event
// loop, as a user's does.
double eraseAllSeconds()
{
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    testsupport::boundGrid(form);
    form.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    ModalAnswer confirm([&clock](QWidget* box) {
        clock.start();
        testsupport::clickButton(QMessageBox::Ok)(box);
    });
    double seconds = 0;
    QEventLoop loop;
    QTimer::singleShot(0, &form, [&] {
        form.findChild<QPushButton*>("Button3")->click(); // through the binding, as a user's click
        QApplication::processEvents();
        seconds = clock.nsecsElapsed() / 1e9;
        loop.quit();
    });
    loop.exec();
    if (form.targetOutput->recordCount() != 0)
        std::printf("Erase all left %d rows\n", form.targetOutput->recordCount());
    return seconds;
}

double sqliteBaselineSeconds(const QString& file, int rows)
{
    QString script = "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\nPRAGMA busy_timeout=5000;\n";
    for (int rowid = rows; rowid >= 1; --rowid)
        script += QString("DELETE FROM output WHERE rowid = %1;\n").arg(rowid);
    QProcess sqlite;
    QElapsedTimer clock;
    clock.start();
    sqlite.start("sqlite3", {file});
    sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (sqlite.exitCode() != 0)
        std::printf("sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
    return seconds;
}

void copyFresh(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(to + suffix);
    QFile::copy(from, to);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir root;
    bench::pointXdgAt(root.path());
    const QString file = bench::createBarcodeTable(rows);
    const QString pristine = root.path() + "/pristine.db";
    const QString baselineFile = root.path() + "/baseline.db";
    QFile::copy(file, pristine);

    constexpr int runs = 3;
    std::vector<double> baseline;
    std::vector<double> erase;
    for (int i = 0; i < runs; ++i) {
        copyFresh(pristine, baselineFile);
        baseline.push_back(sqliteBaselineSeconds(baselineFile, rows));
        copyFresh(pristine, file);
        erase.push_back(eraseAllSeconds());
    }
    std::printf("rows                         %d (median of %d runs each)\n", rows, runs);
    std::printf("sqlite3, one DELETE each     %.3f s\n", median(baseline));
    std::printf("Erase all, grid shown        %.3f s\n", median(erase));
    std::printf("ratio                        %.2f (goal <= 1.10)\n", median(erase) / median(baseline));
    return 0;
}
