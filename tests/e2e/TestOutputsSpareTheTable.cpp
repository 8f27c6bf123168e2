// No program writes its output over the table it uses: scanlet-cli's CSV file, scanlet-report's
// file and scanlet-db's backup, named as the table, its write-ahead log, a symbolic link to
// either or a hard link of the table, are each refused with a message naming the table, the
// table left as it was and the scanner not erased.
#include "CliRun.h"
#include "TempBarcodeStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace testsupport;

namespace
{

const QStringList kMemory{"2 2026-12-01T08:30:00 4006381333931", "4 2026-12-01T08:31:05 CODE39-TEXT"};

// The placeholder cannot equal a 32-byte hash, so a table that has vanished or become unreadable
// differs from the digest taken before.
QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray("unreadable");
}

CliRun runTool(const QString& tool, const QStringList& args)
{
    QProcess process;
    // Each tool lies in a folder of its own name: "scanlet-db" is started as
    // tools/scanlet-db/scanlet-db below the binary folder.
    process.start(qEnvironmentVariable("SCANLET_BINARY_DIR") + "/tools/" + tool + "/" + tool, args);
    if (!process.waitForFinished(30000))
        process.kill();
    // Collects a program that was just killed, whose exit then counts as a crash and gives status
    // -1. After a normal end this returns at once.
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestOutputsSpareTheTable : public QObject
{
    Q_OBJECT

  private slots:
    // Fifteen cases result: six ways for scanlet-cli, six for scanlet-db, and for scanlet-report
    // the three whose way contains "link".
    void eachOutputRefusesTheTable_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("way");
        // scanlet-report takes only a name whose extension names a format: the links are such names.
        for (const QString& program : QStringList{"scanlet-cli", "scanlet-db", "scanlet-report"})
            for (const QString& way : QStringList{"the file", "its name from here", "its write-ahead log",
                                                  "a link to it", "a link to its write-ahead log", "a hard link"})
                if (program != "scanlet-report" || way.contains("link"))
                    QTest::newRow(qPrintable(program + " onto " + way)) << program << way;
    }
    // Sets up one way of naming the table, runs one program with that name as its output, then
    // checks the refusal and the untouched table. The ways that need no link replace the default
    // name, and the others create a link under it.
    void eachOutputRefusesTheTable()
    {
        QFETCH(QString, program);
        QFETCH(QString, way);
        TempBarcodeStore store;
        store.exec("PRAGMA journal_mode=WAL");
        store.exec("INSERT INTO output VALUES ('kept', 'EAN-13', '2026-12-01 00:00:00')");
        // Moves the inserted row from the write-ahead log into the main file and empties the log.
        // Without this the digest of the main file would not cover the row.
        store.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // A hard link cannot cross file systems, so this folder and the store's have to be on the
        // same one.
        QTemporaryDir dir;
        const QString table = store.path();
        QString output = dir.filePath("out.csv");
        if (way == "the file")
            output = table;
        else if (way == "its name from here")
            output = QDir::current().relativeFilePath(table);
        else if (way == "its write-ahead log")
            output = table + "-wal";
        else if (way == "a link to it")
            QVERIFY(QFile::link(table, output));
        else if (way == "a link to its write-ahead log")
            QVERIFY(QFile::link(table + "-wal", output));
        else
            QCOMPARE(::link(QFile::encodeName(table).constData(), QFile::encodeName(output).constData()), 0);
        // Taken after the links are made and before the program runs, so a difference can come
        // only from the program.
        const QByteArray before = digest(table);

        CliRun run;
        if (program == "scanlet-cli") {
            QFile memory(dir.filePath("memory.txt"));
            QVERIFY(memory.open(QIODevice::WriteOnly));
            memory.write(kMemory.join('\n').toLatin1() + '\n');
            // Closing writes the buffered lines out; the scanner started next has to find them in
            // the file.
            memory.close();
            VirtualScanner sim({"--memory", dir.filePath("memory.txt"), "--no-pacing"});
            QVERIFY2(sim.start(), qPrintable(sim.errorText()));
            // With --erase the scanner's memory is at stake as well: a refusal that came after the
            // erase would lose the barcodes the CSV file was meant to keep.
            run = cli({"--port", "COM1", "download", "--into", "scanlet", "--csv", output, "--erase"}, sim.devicePath(),
                      qEnvironmentVariable("XDG_CONFIG_HOME"));
            QCOMPARE(run.status, 7);
            QVERIFY2(run.err.contains("Nothing was erased"), qPrintable(run.err));
            // Neither an erase nor any other command has reached the scanner, and its two barcodes
            // are still there.
            QCOMPARE(sim.state().number("erases"), 0);
            QCOMPARE(sim.state().number("commands"), 0); // refused before the scanner was read
            QCOMPARE(rowsOf(sim.state().barcodes), rowsOf(kMemory));
        } else if (program == "scanlet-db") {
            run = runTool(program, {"backup", output});
            QCOMPARE(run.status, 1);
        } else {
            run = runTool(program, {"barcode export.rpt", "--to", output});
            QCOMPARE(run.status, 1);
        }
        // The message has to give the table's own path even when the user typed a link or a
        // relative name, so that it is clear which file was at risk.
        QVERIFY2(run.err.contains("the table of the alias \"scanlet\", " + table) &&
                     run.err.contains("would destroy the table"),
                 qPrintable(run.err));
        // The digest covers the main file byte by byte; the query after it also sees what the log
        // might add, and the integrity check asks SQLite whether the structure still holds.
        QCOMPARE(digest(table), before);
        QCOMPARE(store.rows(), (QList<QStringList>{{"kept", "EAN-13", "2026-12-01 00:00:00"}}));
        QSqlQuery check = store.exec("PRAGMA integrity_check");
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QString("ok"));
        // Both symbolic-link ways start with "a link"; "a hard link" does not, and rightly so,
        // since a hard link is an ordinary file entry. The link itself must not have been replaced
        // by a file.
        if (way.startsWith("a link"))
            QVERIFY(QFileInfo(output).isSymLink());
    }

    // The window's table is guarded from another alias's backup too.
    void anotherAliasBacksUpNotOntoTheWindowsTable()
    {
        TempBarcodeStore store;
        store.exec("INSERT INTO output VALUES ('kept', 'EAN-13', '2026-12-01 00:00:00')");
        QTemporaryDir other;
        QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + "/scanlet"));
        QFile aliases(qEnvironmentVariable("XDG_CONFIG_HOME") + "/scanlet/aliases.ini");
        QVERIFY(aliases.open(QIODevice::WriteOnly));
        // The second alias keeps its table in a separate folder, so the window's table comes into
        // play solely as the target of the backup.
        aliases.write("[other]\ndriver=sqlite\nfolder=" + other.path().toUtf8() + "\n");
        aliases.close();
        // Gives the alias a table to back up. Otherwise the backup could fail for want of a source
        // and the refusal would prove nothing.
        QCOMPARE(runTool("scanlet-db", {"--alias", "other", "init"}).status, 0);
        const QByteArray before = digest(store.path());
        const CliRun run = runTool("scanlet-db", {"--alias", "other", "backup", store.path()});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("it is the table of the alias \"scanlet\""), qPrintable(run.err));
        QCOMPARE(digest(store.path()), before);
    }

    // `scanlet-cli download --csv - >> output.db` would append CSV text to the table's file.
    void standardOutputOntoTheTableIsRefused()
    {
        TempBarcodeStore store;
        store.exec("INSERT INTO output VALUES ('kept', 'EAN-13', '2026-12-01 00:00:00')");
        QTemporaryDir dir;
        QFile memory(dir.filePath("memory.txt"));
        QVERIFY(memory.open(QIODevice::WriteOnly));
        memory.write(kMemory.join('\n').toLatin1() + '\n');
        memory.close();
        VirtualScanner sim({"--memory", memory.fileName(), "--no-pacing"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        const QByteArray before = digest(store.path());
        QProcess process;
        process.setProcessEnvironment(cliEnvironment(sim.devicePath(), qEnvironmentVariable("XDG_CONFIG_HOME")));
        // Has to be set before start(). The file is opened for appending, as the shell does for
        // >>, so the program gets a descriptor and never sees the table's name on its command
        // line.
        process.setStandardOutputFile(store.path(), QIODevice::Append);
        process.start(cliProgram(), {"--port", "COM1", "download", "--csv", "-"});
        QVERIFY(process.waitForFinished(30000));
        // Standard output goes to the file here, which leaves standard error as the one stream to
        // read.
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 7);
        QVERIFY2(err.contains("Cannot write standard output") && err.contains("the table of the alias \"scanlet\""),
                 qPrintable(err));
        QCOMPARE(digest(store.path()), before);
        // The refusal comes before the port is used: the scanner has seen no command.
        QCOMPARE(sim.state().number("commands"), 0);
    }

    // A name that is a symbolic link is written through: the file it points to gets the output,
    // and the link stays, as the shell's > does it.
    void aLinkElsewhereIsWrittenThrough_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("scanlet-report") << "scanlet-report";
        QTest::newRow("scanlet-db") << "scanlet-db";
    }
    void aLinkElsewhereIsWrittenThrough()
    {
        QFETCH(QString, program);
        TempBarcodeStore store;
        store.exec("INSERT INTO output VALUES ('kept', 'EAN-13', '2026-12-01 00:00:00')");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("archive")));
        const QString target = dir.filePath("archive/latest.csv");
        const QString link = dir.filePath("latest.csv");
        QFile old(target);
        // Old content in the target makes the difference visible: after the run the file has to
        // start like a database or contain the report's row.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        // A relative target counts from the folder the link is in, not from the current directory,
        // so the program has to resolve it that way too.
        QVERIFY(QFile::link("archive/latest.csv", link));
        const CliRun run = program == "scanlet-db" ? runTool(program, {"backup", link})
                                                   : runTool(program, {"barcode export.rpt", "--to", link});
        QCOMPARE(run.status, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget() gives an absolute path, which is why the relative link compares equal to
        // the full target.
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        // A backup is itself a database and begins with SQLite's file header, while the report is
        // CSV text with the stored row.
        QVERIFY2(program == "scanlet-db" ? content.startsWith("SQLite format 3") : content.contains("kept,EAN-13"),
                 content.left(64).constData());
        // Hidden and system entries are listed too, so a temporary file left beside the link or
        // beside its target would fail the test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"latest.csv"});
        QCOMPARE(QDir(dir.filePath("archive")).entryList(QDir::Files | QDir::Hidden), QStringList{"latest.csv"});
    }
};

QTEST_GUILESS_MAIN(TestOutputsSpareTheTable)
#include "TestOutputsSpareTheTable.moc"
