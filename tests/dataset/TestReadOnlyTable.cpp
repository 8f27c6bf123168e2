// A table that this user may read but not write: another user's (its own Scanlet closed, or
// open and writing), or one in a folder this user may not write. It opens, its rows show, the
// first write says why it cannot be, and scanlet-db info and a report work on it.
//
// The other user is nobody (uid 65534), reached with setpriv, which needs root, as CI has; as
// another user only the read-only folder is tried, as that user. The programs run from copies
// in the case's own folder, since the build tree may lie where nobody cannot reach it.
#include "dataset/DatabaseError.h"
#include "dataset/FieldIndexes.h"
#include "dataset/QueryReader.h"
#include "dataset/RowAppender.h"
#include "dataset/Table.h"
#include "scanlet/ScanletAliases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace
{

// Used as the group id as well as the user id, both for setpriv and for chown.
constexpr uid_t kNobody = 65534;
// Its value is "rows;reason", for instance "3;may not write the folder ..." with the path filled
// in. Its mere presence tells asTheReader that it runs as the started child.
constexpr auto kChildVariable = "SCANLET_TEST_READ_ONLY_CHILD";

// The connection name is fixed, so an earlier owner connection must be closed, its handles dropped
// and the name removed before this is called again. A failed open shows in the first exec on the
// connection.
QSqlDatabase ownersConnection(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "owner");
    db.setDatabaseName(path);
    db.open();
    return db;
}

// The query ends with this call, so no statement is left active to hinder closing the connection
// or removing it.
bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        qWarning() << sql << query.lastError().text();
        return false;
    }
    return true;
}

// QFile::copy does not overwrite, so an existing target gives false. The permissions are set
// outright because the reader, neither owner nor in the group, needs the read and execute bits for
// others.
bool copyProgram(const QString& from, const QString& to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// One number serves for owner and group, as in "65534:65534". True means that chown started and
// exited with 0; QProcess::execute returns a negative number when it cannot start or crashes.
bool chownTree(const QString& path, uid_t uid)
{
    return QProcess::execute("chown", {"-R", QString("%1:%1").arg(uid), path}) == 0;
}

} // namespace

class TestReadOnlyTable : public QObject
{
    Q_OBJECT
  private slots:
    void readableButNotWritable_data();
    void readableButNotWritable();
    // The part that runs as the other user, started by the cases above.
    void asTheReader();

  private:
    // A status of -1 stands for a program that did not start, crashed or ran longer than 30
    // seconds, so comparing with 0 covers those cases too.
    struct Run {
        int status = -1;
        QString output;
    };
    Run runAsReader(const QStringList& command, const QProcessEnvironment& env);
};

void TestReadOnlyTable::readableButNotWritable_data()
{
    QTest::addColumn<bool>("otherUser");   // the table belongs to root, the reader is nobody
    QTest::addColumn<bool>("ownerWrites"); // the owner holds the table open, a row in its log
    // The %1 is filled with the table's folder once the case has made it. The first two cases name
    // the file as what cannot be written, the third the folder.
    QTest::addColumn<QString>("reason");
    QTest::newRow("another user's table") << true << false << "may not write %1/output.db";
    QTest::newRow("another user's table, open and written") << true << true << "may not write %1/output.db";
    QTest::newRow("a folder the reader may not write") << false << false << "may not write the folder %1";
}

TestReadOnlyTable::Run TestReadOnlyTable::runAsReader(const QStringList& command, const QProcessEnvironment& env)
{
    QStringList line = command;
    // Without root the command runs unchanged as the current user. With root, --clear-groups also
    // drops root's supplementary groups, so that no access is left over through them.
    if (::geteuid() == 0)
        line = QStringList{"setpriv", QString("--reuid=%1").arg(kNobody), QString("--regid=%1").arg(kNobody),
                           "--clear-groups"} +
               command;
    QProcess process;
    process.setProcessEnvironment(env);
    // Error text has to land in the output as well, since that is what a failed check prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // start() takes the list by reference, so it sees the arguments after takeFirst has removed
    // the program from the front.
    process.start(line.takeFirst(), line);
    Run run;
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

void TestReadOnlyTable::readableButNotWritable()
{
    QFETCH(bool, otherUser);
    QFETCH(bool, ownerWrites);
    QFETCH(QString, reason);
    // The read-only folder case goes on without root: there the current user is both owner and
    // reader.
    if (::geteuid() != 0 && otherUser)
        QSKIP("another user is reached with setpriv, which needs root");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    // QTemporaryDir makes a folder that only its owner can enter; nobody needs read and execute on
    // it to reach anything below.
    QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther));
    const QString folder = base.filePath("data/scanlet");
    const QString table = folder + "/output.db";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(base.filePath("config/scanlet")));
    QVERIFY(QDir().mkpath(base.filePath("out")));
    {
        // The block ends the handle's life before removeDatabase, which warns about a connection
        // still in use if a copy remains.
        QSqlDatabase db = ownersConnection(table);
        // WAL mode is stored in the database file, so later connections get it too, and with it
        // the need for -wal and -shm files beside the table.
        QVERIFY(exec(db, "PRAGMA journal_mode=WAL"));
        QVERIFY(exec(db, "CREATE TABLE output (\"Barcode number\" TEXT, \"Barcode type\" TEXT, \"Timestamp\" TEXT)"));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(exec(db, QString("INSERT INTO output VALUES ('000%1', 'EAN-8', 't%1')").arg(i)));
        db.close();
    }
    QSqlDatabase::removeDatabase("owner");
    // Closing the last connection removes the -shm file. Cases without a writing owner thus start
    // with none there, in a folder where the reader cannot create one.
    QVERIFY(!QFile::exists(table + "-shm"));
    const QString exe = base.filePath("bin");
    QVERIFY(QDir().mkpath(exe));
    const QString binary = qEnvironmentVariable("SCANLET_BINARY_DIR");
    QVERIFY(copyProgram(QCoreApplication::applicationFilePath(), exe + "/test_read_only_table"));
    QVERIFY(copyProgram(binary + "/tools/scanlet-db/scanlet-db", exe + "/scanlet-db"));
    QVERIFY(copyProgram(binary + "/tools/scanlet-report/scanlet-report", exe + "/scanlet-report"));
    QVERIFY(QFile::copy(qEnvironmentVariable("SCANLET_SOURCE_DIR") + "/share/reports/barcode export.rpt",
                        exe + "/barcode export.rpt"));

    // Declared outside the block so that the connection stays open while the reader's programs
    // run.
    QSqlDatabase owner;
    if (ownerWrites) {
        owner = ownersConnection(table);
        // This row is committed but the owner stays connected, so a reader must take the log into
        // account to count 4 rows instead of 3.
        QVERIFY(exec(owner, "INSERT INTO output VALUES ('0004', 'EAN-8', 't4')"));
        QVERIFY(QFile::exists(table + "-shm"));
    }
    if (::geteuid() == 0) {
        // nobody owns what it writes; the table and its folder stay root's for another user's table.
        QVERIFY(chownTree(base.filePath("out"), kNobody));
        QVERIFY(chownTree(base.filePath("config"), kNobody));
        // Here the reader owns the table and the folder, so the refusal has to come from the
        // folder's permissions, taken away below.
        if (!otherUser)
            QVERIFY(chownTree(base.filePath("data"), kNobody));
    }
    // Only the folder loses its write permission, not the file. This comes last, since everything
    // in the folder has to be in place by then.
    if (!otherUser)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    const int rows = ownerWrites ? 4 : 3;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", base.filePath("data"));
    env.insert("XDG_CONFIG_HOME", base.filePath("config"));
    env.insert("HOME", base.filePath("out"));
    // With an owner writing, this gives "4;may not write .../output.db".
    env.insert(kChildVariable, QString("%1;%2").arg(rows).arg(reason.arg(folder)));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    // A Qt Test program given a function name runs just that function, and exits with a status
    // other than 0 if it fails.
    const Run child = runAsReader({exe + "/test_read_only_table", "asTheReader"}, env);
    QVERIFY2(child.status == 0, qPrintable(child.output));

    const Run info = runAsReader({exe + "/scanlet-db", "info"}, env);
    QVERIFY2(info.status == 0 && info.output.contains(QString("Rows:   %1").arg(rows)), qPrintable(info.output));

    const Run find = runAsReader({exe + "/scanlet-db", "find", "000"}, env);
    // Each barcode starts with 000, so the search finds every row, and one more line is expected
    // besides: 5 for 4 rows. Error output is merged in, so a stray warning would fail this as
    // well.
    QVERIFY2(find.status == 0 && find.output.count('\n') == rows + 1, qPrintable(find.output));

    const QString csv = base.filePath("out/barcodes.csv");
    const Run report = runAsReader({exe + "/scanlet-report", exe + "/barcode export.rpt", "--to", csv}, env);
    QVERIFY2(report.status == 0, qPrintable(report.output));
    QFile written(csv);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The last barcode is 0004 when the owner has written, which shows that the report read the
    // row added after the table was set up.
    QVERIFY2(text.contains("0001,EAN-8,t1") && text.contains(QString("000%1").arg(rows).toUtf8()), text.constData());

    if (ownerWrites) {
        // The reader changed nothing: the owner goes on writing.
        QVERIFY(exec(owner, "INSERT INTO output VALUES ('0005', 'EAN-8', 't5')"));
        owner.close();
        // The variable still refers to the connection after close(); it is emptied so that the
        // name can be removed.
        owner = QSqlDatabase();
        QSqlDatabase::removeDatabase("owner");
    }
    // Without root, the temporary folder can only be deleted once its owner may write here again.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestReadOnlyTable::asTheReader()
{
    // An ordinary run of the whole suite also calls this slot, without the variable.
    if (!qEnvironmentVariableIsSet(kChildVariable))
        QSKIP("runs as the reader, started by readableButNotWritable");
    const QStringList expected = qEnvironmentVariable(kChildVariable).split(';');
    const int rows = expected.at(0).toInt();
    const QString reason = expected.at(1);
    scanlet::useScanletAliases();
    try {
        dataset::Table table;
        table.setDatabaseName("scanlet");
        table.setTableName("output.db");
        table.open();
        QCOMPARE(table.recordCount(), rows);
        table.First();
        QCOMPARE(table.FieldByName("Barcode number").asString(), QString("0001"));
        table.Last();
        QCOMPARE(table.FieldByName("Barcode number").asString(), QString("000%1").arg(rows));
        // Insert and the assignment are expected to go through; an exception from them would reach
        // the outer catch and fail the test. The refusal belongs to Post.
        table.Insert();
        table.FieldByName("Barcode number") = "9999";
        try {
            table.Post();
            QFAIL("posted to a table this user may not write");
        } catch (const dataset::DatabaseError& error) {
            const QString message = error.what();
            QVERIFY2(message.contains("open read-only") && message.contains(reason) && !message.contains("chmod"),
                     error.what());
        }
        // Drops the row that could not be posted, so the count further down is of stored rows
        // only.
        table.Cancel();
        dataset::RowAppender appender("scanlet", "output.db");
        try {
            appender.append({"Barcode number"}, {{"9999"}}, dataset::RowAppender::Duplicates::Keep);
            QFAIL("appended to a table this user may not write");
        } catch (const dataset::DatabaseError& error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
        QCOMPARE(table.recordCount(), rows);
        // The browse window's reads: its search works, its deletions and edits say why not,
        // and it offers no index it cannot make.
        dataset::QueryReader reader("scanlet", "output.db");
        dataset::RowQuery search;
        search.tests << dataset::FieldTest{"Barcode number", dataset::FieldTest::Kind::StartsWith, "000"};
        const QVector<dataset::QueryRow> found = reader.rows(search, nullptr, 0, 10);
        // A mismatch returns from the test here, so found.front() below has a row to refer to.
        QCOMPARE(found.size(), rows);
        for (const auto& write : std::initializer_list<std::function<void()>>{
                 [&] { reader.remove({found.front().mark.key}); },
                 [&] { reader.update(found.front().mark.key, {"Barcode type"}, {"Code 39"}); }}) {
            try {
                write();
                QFAIL("wrote to a table this user may not write");
            } catch (const dataset::DatabaseError& error) {
                QVERIFY2(QString(error.what()).contains(reason), error.what());
            }
        }
        // Unlike the writes above, this gives its reason as text and throws nothing.
        QVERIFY(dataset::FieldIndexes(reader).whyNotCreatable().contains(reason));
        // A query without tests counts all rows, which shows that the refused deletion took none.
        QCOMPARE(reader.count({}), rows);
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

// The guiless main still creates a QCoreApplication, which applicationFilePath needs to find the
// program to copy.
QTEST_GUILESS_MAIN(TestReadOnlyTable)
#include "TestReadOnlyTable.moc"
