// scanlet-db find against sqlite3 on the same table, and scanlet-db index.
#include "DatasetFixture.h"

#include <QProcess>
#include <QTest>

using testsupport::DatasetFixture;

namespace
{

// The status stays -1 for a program that did not start or did not finish in time. Since the tests
// expect 0, 1 or 2, such a run fails them and cannot pass as "no match".
struct Output {
    int status = -1;
    QString out;
    QString err;
};

Output runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Output result;
    // Leaving early destroys the QProcess, which kills a program still running, so a hang costs 20
    // seconds and leaves no process behind.
    if (!process.waitForFinished(20000))
        return result;
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestScanletDbFind : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { m_fixture.closeConnection(); }
    void findPrintsWhatSqliteFinds_data();
    void findPrintsWhatSqliteFinds();
    void csvAndUsage();
    void indexCreatesEachOnce();

  private:
    // Puts the subcommand in front, so the data rows below list just what a user types after
    // "scanlet-db find".
    Output find(const QStringList& arguments) { return runProgram(SCANLET_DB, QStringList{"find"} + arguments); }
    DatasetFixture m_fixture;
};

void TestScanletDbFind::init()
{
    m_fixture.reset();
    // The stamps at 23:59:59 and 00:00:00 sit on both sides of a day's limits. The first and fifth
    // rows repeat number and type, while the sixth shares the number under another type and so is
    // no duplicate. As text, "invalid ..." sorts after every date and the empty stamp before them.
    m_fixture.addRows({{"4006381333931", "EAN-13", "2026-12-17 23:59:59"},
                       {"100%", "Code 39", "2026-12-18 00:00:00"},
                       {"it's\\", "Code 128", "2026-12-18 12:30:00"},
                       {"Grüße 4006", "Code 128", "2026-12-19 00:00:00"},
                       {"4006381333931", "EAN-13", "2026-12-19 08:00:00"},
                       {"4006381333931", "UPC-A", "invalid 2026-13-00 25:61:62"},
                       {"a\tb", "Code 128", ""}});
    m_fixture.closeConnection();
}

void TestScanletDbFind::findPrintsWhatSqliteFinds_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The query is the expected result: the same seven rows pass through sqlite3 and through find,
    // and the two outputs have to agree byte for byte, order included.
    QTest::addColumn<QString>("sql"); // the same rows, as anyone would ask sqlite3
    const QString select = "SELECT * FROM output ";
    QTest::newRow("everything") << QStringList{} << select + "ORDER BY rowid";
    QTest::newRow("contains") << QStringList{"4006"}
                              << select + "WHERE instr(\"Barcode number\", '4006') ORDER BY rowid";
    // Taken as a LIKE wildcard, % would match all seven rows. instr() compares plain characters
    // and finds just "100%".
    QTest::newRow("a wildcard is a character")
        << QStringList{"%"} << select + "WHERE instr(\"Barcode number\", '%') ORDER BY rowid";
    // The C++ literal reaches SQL as '''s\', where the doubled quote stands for one quote and the
    // backslash is an ordinary character. The text searched for is 's\, which "it's\" contains.
    QTest::newRow("quote and backslash") << QStringList{"'s\\"}
                                         << select + "WHERE instr(\"Barcode number\", '''s\\') ORDER BY rowid";
    QTest::newRow("non-ASCII") << QStringList{"üß"} << select + "WHERE instr(\"Barcode number\", 'üß') ORDER BY rowid";
    QTest::newRow("type") << QStringList{"--type", "Code 128"}
                          << select + "WHERE \"Barcode type\" = 'Code 128' ORDER BY rowid";
    // A bare day given to --to covers that whole day. The rows of 00:00:00 and 12:30:00 on the
    // 18th match, and midnight of the 19th is already outside.
    QTest::newRow("a day") << QStringList{"--from", "2026-12-18", "--to", "2026-12-18"}
                           << select +
                                  "WHERE \"Timestamp\" >= '2026-12-18' AND \"Timestamp\" < '2026-12-19' ORDER BY rowid";
    // A time without seconds means second 00, itself included. The empty stamp is below every date
    // and matches too; "invalid ..." is above them and does not.
    QTest::newRow("up to a time") << QStringList{"--to", "2026-12-18 12:30"}
                                  << select + "WHERE \"Timestamp\" <= '2026-12-18 12:30:00' ORDER BY rowid";
    QTest::newRow("duplicates") << QStringList{"--duplicates"}
                                << select +
                                       "WHERE (\"Barcode number\", \"Barcode type\") IN (SELECT \"Barcode number\", "
                                       "\"Barcode type\" FROM output GROUP BY 1, 2 HAVING COUNT(*) > 1) ORDER BY rowid";
    // The EAN-13 rows hold the same digits with a correct check digit: weighted 1 and 3, the first
    // twelve add up to 89, and the final 1 makes 90. Only the row labelled UPC-A may appear.
    QTest::newRow("bad check: a UPC-A of 13 digits") << QStringList{"--bad-check", "4006"}
                                                     << select + "WHERE \"Barcode type\" = 'UPC-A' AND "
                                                                 "length(\"Barcode number\") <> 12 ORDER BY rowid";
    QTest::newRow("sorted, descending") << QStringList{"--sort", "timestamp:desc"}
                                        << select + "ORDER BY \"Timestamp\" DESC, rowid DESC";
    // The conditions narrow each other: of the two EAN-13 rows with this number, the one of
    // 2026-12-17 falls before --from, which leaves a single row.
    QTest::newRow("combined") << QStringList{"4006", "--type", "EAN-13", "--sort", "number", "--from", "2026-12-18"}
                              << select + "WHERE instr(\"Barcode number\", '4006') AND \"Barcode type\" = 'EAN-13' AND "
                                          "\"Timestamp\" >= '2026-12-18' ORDER BY \"Barcode number\", rowid";
}

void TestScanletDbFind::findPrintsWhatSqliteFinds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sql);
    const Output expected = runProgram("sqlite3", {"-separator", "\t", m_fixture.tablePath(), sql});
    // Checked first, because a failed sqlite3 would give an empty expectation that an empty answer
    // from find could meet.
    QCOMPARE(expected.status, 0);
    const Output found = find(arguments);
    QCOMPARE(found.out, expected.out);
    // Exit status 1 stands for "nothing found", as with grep, and 2 is kept for errors.
    QCOMPARE(found.status, expected.out.isEmpty() ? 1 : 0);
    QVERIFY2(found.err.endsWith(" matching row\n") || found.err.endsWith(" matching rows\n"), qPrintable(found.err));
}

void TestScanletDbFind::csvAndUsage()
{
    const Output csv = find({"--csv", "a"});
    // Lines end in CR LF, a tab needs no quoting because it is not the separator, and an empty
    // stamp still keeps its comma.
    QCOMPARE(csv.out, "Barcode number,Barcode type,Timestamp\r\na\tb,Code 128,\r\n");
    QCOMPARE(csv.err, "1 matching row\n");
    const Output none = find({"no such barcode"});
    QCOMPARE(none.status, 1);
    QCOMPARE(none.out, QString());
    QCOMPARE(none.err, "0 matching rows\n");
    // One case per kind of mistake: a value that is no date, an unknown sort column, a value given
    // to a plain switch, and a second search text.
    for (const QStringList& wrong : {QStringList{"--from", "yesterday"}, QStringList{"--sort", "colour"},
                                     QStringList{"--duplicates=keep"}, QStringList{"a", "b"}}) {
        const Output usage = find(wrong);
        QVERIFY2(usage.status == 2 && usage.out.isEmpty() && !usage.err.isEmpty(), qPrintable(wrong.join(' ')));
    }
    QCOMPARE(runProgram(SCANLET_DB, {"info", "--csv"}).status, 2);
    // A table that cannot be read is an error, not "no match".
    QFile::remove(m_fixture.tablePath());
    QCOMPARE(find({"4006"}).status, 2);
}

void TestScanletDbFind::indexCreatesEachOnce()
{
    const Output first = runProgram(SCANLET_DB, {"index"});
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out.count("Creating the index"), 3);
    const Output plan = runProgram("sqlite3", {m_fixture.tablePath(), "SELECT name FROM sqlite_master WHERE type = "
                                                                      "'index' ORDER BY name"});
    // ORDER BY name fixes the sequence, so one string comparison shows that these three indexes
    // exist and no others.
    QCOMPARE(plan.out, "output_by_barcode_number\noutput_by_barcode_type\noutput_by_timestamp\n");
    const Output again = runProgram(SCANLET_DB, {"index"});
    QCOMPARE(again.out.count("is there already"), 3);
    // The shorter word is counted here, so a creation message in any other wording starting that
    // way would show up as well.
    QCOMPARE(again.out.count("Creating"), 0);
}

QTEST_GUILESS_MAIN(TestScanletDbFind)
#include "TestScanletDbFind.moc"
