/*
 * Runs scanlet-db as a separate process and checks its exit status and printed text, with
 * DatasetFixture supplying the table it works on and reading the rows back. Before each test
 * init() takes the table file away, so a test that wants one has the tool create it. The fixture's
 * own connection is closed before the tool goes to the same file. An alias defined by one run is
 * read by later runs, so the order of the run() calls within a test matters. The PostgreSQL tests
 * take their server from SCANLET_TEST_ variables and are skipped when none is available.
 */
#include "DatasetFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testsupport::DatasetFixture;

class TestScanletDb : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void initCreatesTheTableOnceAndInfoCountsItsRows();
    void aliasDefinesAndShows();
    void initOnPostgres();
    void aServiceNameWithASpaceConnects();

  private:
    // Runs scanlet-db; returns its exit status, and its output in output.
    int run(const QStringList& arguments, QString* output = nullptr);
    DatasetFixture m_fixture;
};

void TestScanletDb::init()
{
    m_fixture.reset(false);
    m_fixture.closeConnection();
    // The result is not checked, since a file that is already absent serves as well: the first
    // info run must find no table.
    QFile::remove(m_fixture.tablePath());
}

void TestScanletDb::cleanup()
{
    m_fixture.closeConnection();
}

// Both output channels are merged, so a test can look for a message without knowing which one
// carried it. A tool that cannot start, or is still running after 20 seconds, gives -1, a status
// no test accepts, and leaves output as it was.
int TestScanletDb::run(const QStringList& arguments, QString* output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(SCANLET_DB, arguments);
    if (!tool.waitForFinished(20000))
        return -1;
    if (output)
        *output = QString::fromUtf8(tool.readAll());
    return tool.exitCode();
}

void TestScanletDb::initCreatesTheTableOnceAndInfoCountsItsRows()
{
    QString output;
    QCOMPARE(run({"info"}, &output), 1);
    QVERIFY2(output.contains("scanlet-db init"), qPrintable(output));
    QCOMPARE(run({"init"}, &output), 0);
    QVERIFY2(output.contains("Created") && output.contains(m_fixture.tablePath()), qPrintable(output));
    // Adding a row opens the fixture's connection again, hence the second close before the tool
    // runs. The row also shows that a repeated init keeps the data: info must still count 1.
    m_fixture.addRows({{"4006381333931", "EAN-13", "t"}});
    m_fixture.closeConnection();
    QCOMPARE(run({"init"}, &output), 0);
    QVERIFY2(output.contains("already exists"), qPrintable(output));
    QCOMPARE(run({"info"}, &output), 0);
    QVERIFY2(output.contains("Rows:   1"), qPrintable(output));
    QCOMPARE(m_fixture.rows().size(), 1);
}

void TestScanletDb::aliasDefinesAndShows()
{
    QString output;
    QCOMPARE(run({"alias", "shop", "--postgres", "--host", "db.example", "--user", "clerk"}, &output), 0);
    QCOMPARE(run({"alias", "shop"}, &output), 0);
    QVERIFY2(output.contains("PostgreSQL host=db.example user=clerk"), qPrintable(output));
    // Status 2 stands for arguments the tool refuses, while 1, as for the unknown alias below,
    // stands for a request it understood but could not meet.
    QCOMPARE(run({"alias", "shop", "--password", "secret"}), 2);
    // A mistyped number is refused, not taken for the default, and the alias stays as it was.
    QCOMPARE(run({"alias", "shop", "--postgres", "--host", "other", "--port", "54x2"}, &output), 2);
    QVERIFY2(output.contains("--port") && output.contains("54x2"), qPrintable(output));
    // Had this been accepted, the alias would have become a SQLite one; showing it next proves
    // that neither refused definition was stored.
    QCOMPARE(run({"alias", "shop", "--sqlite", "/tmp", "--busy-timeout", "-5"}, &output), 2);
    QCOMPARE(run({"alias", "shop"}, &output), 0);
    QVERIFY2(output.contains("PostgreSQL host=db.example user=clerk"), qPrintable(output));
    QCOMPARE(run({"alias", "nowhere"}, &output), 1);
    QCOMPARE(run({"--version"}, &output), 0);
    QVERIFY(output.startsWith("scanlet-db "));
}

void TestScanletDb::initOnPostgres()
{
    if (!DatasetFixture::postgresAvailable())
        QSKIP("No PostgreSQL server for the tests (scripts/test.sh starts one)");
    const QStringList server{"--host",     qEnvironmentVariable("SCANLET_TEST_PGHOST"),
                             "--port",     qEnvironmentVariable("SCANLET_TEST_PGPORT"),
                             "--user",     qEnvironmentVariable("SCANLET_TEST_PGUSER"),
                             "--database", qEnvironmentVariable("SCANLET_TEST_PGDATABASE")};
    QCOMPARE(run(QStringList{"alias", "shared", "--postgres"} + server), 0);
    QString output;
    // The name is given with .db, but the message must show the table as scanlet_db_test.
    QCOMPARE(run({"init", "--alias", "shared", "--table", "scanlet_db_test.db"}, &output), 0);
    // Created now, or by an earlier run against the same server.
    QVERIFY2(output.contains("table scanlet_db_test in PostgreSQL") && !output.contains("table table"),
             qPrintable(output));
    QCOMPARE(run({"init", "--alias", "shared", "--table", "scanlet_db_test.db"}, &output), 0);
    QVERIFY2(output.contains("already exists"), qPrintable(output));
    QCOMPARE(run({"info", "--alias", "shared", "--table", "scanlet_db_test.db"}, &output), 0);
    QVERIFY2(output.contains("Rows:   0"), qPrintable(output));
}

// A libpq service name goes into the connection string quoted, so a space in it stays in it.
void TestScanletDb::aServiceNameWithASpaceConnects()
{
    if (!DatasetFixture::postgresAvailable())
        QSKIP("No PostgreSQL server for the tests (scripts/test.sh starts one)");
    QTemporaryDir dir;
    QFile services(dir.filePath("pg_service.conf"));
    QVERIFY(services.open(QIODevice::WriteOnly));
    // The section name holds blanks and an apostrophe, so both have to survive the quoting.
    services.write(QString("[the desk's server]\nhost=%1\nport=%2\nuser=%3\ndbname=%4\n")
                       .arg(qEnvironmentVariable("SCANLET_TEST_PGHOST"), qEnvironmentVariable("SCANLET_TEST_PGPORT"),
                            qEnvironmentVariable("SCANLET_TEST_PGUSER"),
                            qEnvironmentVariable("SCANLET_TEST_PGDATABASE"))
                       .toUtf8());
    services.close();
    // The tool inherits this process's environment, and libpq finds the service file through this
    // variable.
    qputenv("PGSERVICEFILE", services.fileName().toUtf8());
    QString output;
    QCOMPARE(run({"alias", "desk", "--postgres", "--service", "the desk's server"}, &output), 0);
    // The status is kept and checked later, because a failing check returns at once and would
    // leave PGSERVICEFILE set for the rest of the process.
    const int status = run({"info", "--alias", "desk", "--table", "scanlet_db_test.db"}, &output);
    qunsetenv("PGSERVICEFILE");
    // The table may not exist on this server yet; being told that it is missing still proves that
    // the connection was made.
    QVERIFY2(status == 0 || output.contains("is missing"), qPrintable(output));
    QVERIFY2(!output.contains("Cannot connect"), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestScanletDb)
#include "TestScanletDb.moc"
