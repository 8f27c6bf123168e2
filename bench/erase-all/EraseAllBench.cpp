// Erase all of 100,000 rows with the grid bound and shown, against the sqlite3 program
// deleting the same rows one statement at a time with the same journal settings (a deletion
// does not wait for the disk).
#include "BenchTable.h"
#include "BoundGrid.h"
#include "ModalAnswer.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace
{

double eraseAllSeconds()
{
    Desktop desktop;
    TMainForm form(ScannerLibrary::bind(csp2ProcAddress), desktop);
    testsupport::boundGrid(form);
    form.show();
    QApplication::processEvents();
    ModalAnswer confirm(testsupport::clickButton(QMessageBox::Ok));
    QElapsedTimer clock;
    clock.start();
    form.Button3Click();
    QApplication::processEvents(); // the grid repaints once, empty
    const double seconds = clock.nsecsElapsed() / 1e9;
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir root;
    bench::pointXdgAt(root.path());
    const QString file = bench::createBarcodeTable(rows);
    const QString copy = root.path() + "/baseline.db";
    QFile::copy(file, copy);

    const double baseline = sqliteBaselineSeconds(copy, rows);
    const double erase = eraseAllSeconds();
    std::printf("rows                         %d\n", rows);
    std::printf("sqlite3, one DELETE each     %.3f s\n", baseline);
    std::printf("Erase all, grid shown        %.3f s\n", erase);
    std::printf("ratio                        %.2f (goal <= 1.50)\n", erase / baseline);
    return 0;
}
