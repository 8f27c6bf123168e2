#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "scanlet/ScanletAliases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

  private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAliasRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir->path() + "/data").toUtf8());
    scanlet::useScanletAliases();
}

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
    shared.port = 5433;
    shared.database = "barcodes";
    shared.user = "clerk";
    shared.busyTimeoutMs = 1500;
    dataset::defineAlias(shared);
    AliasDefinition local;
    local.name = "scanlet";
    local.folder = "/srv/scans";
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
    QVERIFY(!registry.readAll().contains("password"));
}

void TestAliasRegistry::badEntriesAreRefused_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("password") << "[shared]\ndriver=postgresql\npassword=secret\n"
                              << "shared"
                              << "pgpass";
    QTest::newRow("driver") << "[shared]\ndriver=paradox\n"
                            << "shared"
                            << "paradox";
    QTest::newRow("time-out") << "[shared]\nbusyTimeoutMs=soon\n"
                              << "shared"
                              << "busyTimeoutMs";
    QTest::newRow("name") << ""
                          << "../etc"
                          << "not valid";
}

void TestAliasRegistry::badEntriesAreRefused()
{
    QFETCH(QString, ini);
    QFETCH(QString, alias);
    QFETCH(QString, mentions);
    QDir().mkpath(m_dir->path() + "/config/scanlet");
    QFile file(dataset::aliasRegistryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();
    try {
        dataset::findAlias(alias);
        QFAIL("accepted a bad entry");
    } catch (const DatabaseError& error) {
        QVERIFY2(QString(error.what()).contains(mentions), error.what());
    }
}

QTEST_GUILESS_MAIN(TestAliasRegistry)
#include "TestAliasRegistry.moc"
