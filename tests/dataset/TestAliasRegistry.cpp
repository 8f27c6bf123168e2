/*
 * Checks how alias names are resolved through an INI registry to a driver and its settings, and
 * how definitions are written back to it. Each test starts in a fresh temporary folder that the
 * XDG variables point to, so the registry does not exist until a test writes it, either as raw
 * text through writeRegistry() or through defineAlias(). findAlias() then reads it back, and
 * mistakes are expected as a DatabaseError whose text names the file and line. The environment
 * must be set before any path is asked for.
 */
#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "scanlet/ScanletAliases.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using dataset::AliasDefinition;
using dataset::DatabaseError;

class TestAliasRegistry : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void scanletDefaultsToSqliteInTheDataFolder();
    void definitionsRoundTrip();
    void badEntriesAreRefused_data();
    void badEntriesAreRefused();
    void spellingsTheFormatAllows_data();
    void spellingsTheFormatAllows();
    void aRegistryThatIsNoRegularFileIsRefused();
    void definingKeepsTheRestOfTheFile();

  private:
    void writeRegistry(const QByteArray& ini);
    // Replaced by init() before each test and each data row; destroying the old object deletes its
    // folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAliasRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // These lead both the registry and the default data folder into the temporary folder, away
    // from those of the user running the tests.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir->path() + "/data").toUtf8());
    scanlet::useScanletAliases();
}

// No registry file exists here. Only "scanlet" has a built-in definition, so any other name must
// throw.
void TestAliasRegistry::scanletDefaultsToSqliteInTheDataFolder()
{
    const AliasDefinition def = dataset::findAlias("scanlet");
    QCOMPARE(def.driver, AliasDefinition::Driver::SQLite);
    QCOMPARE(def.folder, m_dir->path() + "/data/scanlet");
    QCOMPARE(dataset::aliasRegistryPath(), m_dir->path() + "/config/scanlet/aliases.ini");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dataset::findAlias("other"));
    QCOMPARE(dataset::sqlTableName("output.db"), QString("output"));
}

void TestAliasRegistry::definitionsRoundTrip()
{
    AliasDefinition shared;
    shared.name = "shared";
    shared.driver = AliasDefinition::Driver::PostgreSQL;
    shared.host = "db.example";
    // Differs from PostgreSQL's usual 5432, so a port lost on the way would show.
    shared.port = 5433;
    shared.database = "barcodes";
    shared.user = "clerk";
    shared.busyTimeoutMs = 1500;
    dataset::defineAlias(shared);
    AliasDefinition local;
    local.name = "scanlet";
    local.folder = "/srv/scans";
    // The second definition goes into the same file; reading "shared" only afterwards shows that
    // it did not displace the first.
    dataset::defineAlias(local);

    const AliasDefinition read = dataset::findAlias("shared");
    QCOMPARE(read.driver, AliasDefinition::Driver::PostgreSQL);
    QCOMPARE(read.host, QString("db.example"));
    QCOMPARE(read.port, 5433);
    QCOMPARE(read.database, QString("barcodes"));
    QCOMPARE(read.user, QString("clerk"));
    QCOMPARE(read.busyTimeoutMs, 1500);
    QCOMPARE(dataset::findAlias("scanlet").folder, QString("/srv/scans"));
    QFile registry(dataset::aliasRegistryPath());
    QVERIFY(registry.open(QIODevice::ReadOnly));
    // The writer must not even leave an empty password key, since the reader refuses a group that
    // has one.
    QVERIFY(!registry.readAll().contains("password"));
}

// A failed QVERIFY here leaves only this helper: the test is marked as failed, but its caller runs
// on. The file is closed, and so flushed, when the function returns, before findAlias() reads it.
void TestAliasRegistry::writeRegistry(const QByteArray& ini)
{
    // Opening a file for writing does not create its folder, and the temporary folder starts out
    // empty.
    QDir().mkpath(m_dir->path() + "/config/scanlet");
    QFile file(dataset::aliasRegistryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
}

// Each mistake is an error that names its line, never a silent fall-back to the default folder.
void TestAliasRegistry::badEntriesAreRefused_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<int>("line"); // 0: no line to name
    QTest::newRow("password") << "[shared]\ndriver=postgresql\npassword=secret\n"
                              << "shared"
                              << "pgpass" << 3;
    // Keys are compared without regard to case, so a capital must not let a password slip through.
    QTest::newRow("Password") << "[shared]\ndriver=postgresql\nPassword=secret\n"
                              << "shared"
                              << "pgpass" << 3;
    QTest::newRow("driver") << "[shared]\ndriver=paradox\n"
                            << "shared"
                            << "paradox" << 2;
    QTest::newRow("time-out") << "[shared]\nbusyTimeoutMs=soon\n"
                              << "shared"
                              << "busyTimeoutMs" << 2;
    // Above 2147483647, the largest int, so it must be refused and not clipped.
    QTest::newRow("time-out past int") << "[scanlet]\nbusyTimeoutMs=99999999999\n"
                                       << "scanlet"
                                       << "99999999999" << 2;
    // Cut down to 32 bits this would become 0 and look like a valid time-out, so the range has to
    // be checked before narrowing.
    QTest::newRow("time-out of 2^32") << "[scanlet]\nbusyTimeoutMs=4294967296\n"
                                      << "scanlet"
                                      << "4294967296" << 2;
    // A parser that stops at the first non-digit would accept 54.
    QTest::newRow("port") << "[shared]\ndriver=postgresql\nport=54x2\n"
                          << "shared"
                          << "54x2" << 3;
    // The name asked for is itself at fault, before any entry matters, so there is no line to
    // report.
    QTest::newRow("name") << ""
                          << "../etc"
                          << "not valid" << 0;
    QTest::newRow("group one letter off") << "; mine\n[scanlett]\nfolder=/srv/scans\n"
                                          << "scanlet"
                                          << "[scanlett]" << 2;
    QTest::newRow("group with other punctuation") << "[scan-let]\nfolder=/srv/scans\n"
                                                  << "scanlet"
                                                  << "[scan-let]" << 1;
    QTest::newRow("group of another alias") << "[shop]\nfolder=/srv/shop\n"
                                            << "shops"
                                            << "scanlet-db alias shops" << 1;
    // A key without a value is an error, unlike a group without keys, which keeps the default.
    QTest::newRow("empty folder") << "[scanlet]\nfolder=\n"
                                  << "scanlet"
                                  << "no value" << 2;
    QTest::newRow("unknown key") << "[scanlet]\ndriver=sqlite\nfoldr=/srv/scans\n"
                                 << "scanlet"
                                 << "Did you mean \"folder\"" << 3;
    // Without a driver key the alias is SQLite, so host does not belong; the message names the
    // driver line that would make it fit.
    QTest::newRow("key of the other driver") << "[scanlet]\nhost=db.example\n"
                                             << "scanlet"
                                             << "driver=postgresql" << 2;
    QTest::newRow("key twice") << "[scanlet]\nfolder=/a\nFOLDER=/b\n"
                               << "scanlet"
                               << "first on line 2" << 3;
    // Group names that differ only in case are one group, and its second heading is refused, not
    // merged.
    QTest::newRow("group twice") << "[scanlet]\nfolder=/a\n[Scanlet]\nfolder=/b\n"
                                 << "scanlet"
                                 << "second group" << 3;
    QTest::newRow("not a line of INI") << "[scanlet]\nfolder /srv/scans\n"
                                       << "scanlet"
                                       << "neither" << 2;
    QTest::newRow("key before any group") << "folder=/srv/scans\n[scanlet]\n"
                                          << "scanlet"
                                          << "before any group" << 1;
    QTest::newRow("quote left open") << "[scanlet]\nfolder=\"/srv/scans\n"
                                     << "scanlet"
                                     << "quote" << 2;
    // The quotes keep the semicolon from starting a comment, so the value arrives whole as a;b and
    // is refused for what it holds.
    QTest::newRow("service with ;") << "[shared]\ndriver=postgresql\nservice=\"a;b\"\n"
                                    << "shared"
                                    << "pg_service.conf" << 3;
}

void TestAliasRegistry::badEntriesAreRefused()
{
    QFETCH(QString, ini);
    QFETCH(QString, alias);
    QFETCH(QString, mentions);
    QFETCH(int, line);
    writeRegistry(ini.toUtf8());
    try {
        dataset::findAlias(alias);
        QFAIL("accepted a bad entry");
    } catch (const DatabaseError& error) {
        const QString message = error.what();
        QVERIFY2(message.contains(mentions), error.what());
        if (line)
            QVERIFY2(message.contains(QString("aliases.ini, line %1:").arg(line)), error.what());
    }
}

// INI files know no case in group names and keys, take comments after a value, and quote a
// value as QSettings writes it.
void TestAliasRegistry::spellingsTheFormatAllows_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("folder");
    QTest::newRow("group in capitals") << "[Scanlet]\nfolder=/srv/scans\n"
                                       << "/srv/scans";
    // The driver's value is matched without regard to case too, not only the keys.
    QTest::newRow("key in capitals") << "[scanlet]\nDriver=SQLite\nFolder=/srv/scans\n"
                                     << "/srv/scans";
    // The blanks before the semicolon belong to the comment, not to the folder.
    QTest::newRow("comments") << "# mine\n[scanlet]   ; the desk\nfolder=/srv/scans   ; c\n"
                              << "/srv/scans";
    QTest::newRow("quoted") << "[scanlet]\nfolder=\"/srv/my scans; old \\\"x\\\"\"\n"
                            << "/srv/my scans; old \"x\"";
    // QSettings itself would read an unquoted comma as a list; here the value has to stay one
    // string.
    QTest::newRow("a comma") << "[scanlet]\nfolder=/srv/a,b\n"
                             << "/srv/a,b";
    // The near miss [scanlett] is no error here, because [scanlet] exists, even if it has no keys.
    QTest::newRow("an empty group keeps the default") << "[scanlet]\n[scanlett]\nfolder=/elsewhere\n"
                                                      << "";
}

void TestAliasRegistry::spellingsTheFormatAllows()
{
    QFETCH(QString, ini);
    QFETCH(QString, folder);
    writeRegistry(ini.toUtf8());
    try {
        // The default folder cannot stand in the data table, as init() makes a new temporary
        // folder for every row; an empty column stands for it.
        QCOMPARE(dataset::findAlias("scanlet").folder, folder.isEmpty() ? m_dir->path() + "/data/scanlet" : folder);
    } catch (const DatabaseError& error) {
        QFAIL(error.what());
    }
}

// Opening a FIFO for reading waits until a writer comes, so the kind of file must be checked first
// or the call would hang.
void TestAliasRegistry::aRegistryThatIsNoRegularFileIsRefused()
{
    QDir().mkpath(m_dir->path() + "/config/scanlet");
    QCOMPARE(::mkfifo(QFile::encodeName(dataset::aliasRegistryPath()).constData(), 0600), 0);
    AliasDefinition local;
    local.name = "scanlet";
    local.folder = "/srv/scans";
    // Defining is tried as well as finding, because it has to read the old file to keep its other
    // entries.
    for (const auto& step :
         {std::function([] { dataset::findAlias("scanlet"); }), std::function([&] { dataset::defineAlias(local); })}) {
        try {
            step();
            QFAIL("read a FIFO as the alias registry");
        } catch (const DatabaseError& error) {
            QVERIFY2(QString(error.what()).contains("a FIFO") &&
                         QString(error.what()).contains(dataset::aliasRegistryPath()),
                     error.what());
        }
    }
}

void TestAliasRegistry::definingKeepsTheRestOfTheFile()
{
    writeRegistry("# the desk's tables\n[Scanlet]\nfolder=/old\n\n[shop]   ; the shop\nfolder=/srv/shop\n");
    AliasDefinition local;
    local.name = "scanlet";
    // Outer blanks, a semicolon and quotes survive only if the writer quotes and escapes the value
    // the way the reader undoes it.
    local.folder = " /srv/my scans; \"new\" ";
    dataset::defineAlias(local);
    QCOMPARE(dataset::findAlias("scanlet").folder, local.folder);
    QCOMPARE(dataset::findAlias("shop").folder, QString("/srv/shop"));
    QFile registry(dataset::aliasRegistryPath());
    QVERIFY(registry.open(QIODevice::ReadOnly));
    const QByteArray text = registry.readAll();
    // The old [Scanlet] group goes, blank line included, though its case differs from the name
    // defined. [shop] moves up behind the opening comment with its own comment intact, and the new
    // group comes somewhere after it.
    QVERIFY2(text.startsWith("# the desk's tables\n[shop]   ; the shop\n") && !text.contains("/old"), text.constData());
}

QTEST_GUILESS_MAIN(TestAliasRegistry)
#include "TestAliasRegistry.moc"
