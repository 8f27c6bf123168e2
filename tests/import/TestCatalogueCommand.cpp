// scanlet-db catalogue, as a user runs it: awkward catalogue files in each dialect, the faults
// that must leave the catalogue as it was, merge and replace, show and clear.
#include "ScanletDbTest.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using Run = testsupport::ScanletDbRun;
using Items = QList<QStringList>;

// Each test runs the program's catalogue command and then reads the catalogue table directly, so
// what was stored is checked apart from what the program reports.
class TestCatalogueCommand : public testsupport::ScanletDbTest
{
    Q_OBJECT
  private slots:
    void files_data();
    void files();
    void faultsLeaveTheCatalogueAsItWas_data();
    void faultsLeaveTheCatalogueAsItWas();
    void mergeUpdatesByBarcodeAndReplaceSwapsTheWhole();
    void showFindsAnItemByItsGtinAndClearAsks();
    void readsStandardInputAndRefusesADevice();

  private:
    // Returns the full path, ready to be an argument. QVERIFY cannot be used in a function that
    // returns a value, hence qFatal. The file is closed, and so flushed, on return.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_fixture.path(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(bytes);
        return file.fileName();
    }
    Run catalogue(const QStringList& arguments, const QByteArray& input = {})
    {
        return m_fixture.scanletDb(QStringList{"catalogue"} + arguments, input);
    }
    // Every item as the catalogue holds it, numbers as their shortest text.
    Items items() const
    {
        Items result;
        QSqlQuery query(m_fixture.db());
        query.exec("SELECT \"Barcode number\", \"Name\", \"Expected\", \"Location\", \"Price\" FROM catalogue "
                   "ORDER BY \"Barcode number\"");
        while (query.next())
            result << QStringList{query.value(0).toString(), query.value(1).toString(),
                                  QString::number(query.value(2).toDouble()), query.value(3).toString(),
                                  query.isNull(4) ? "-" : QString::number(query.value(4).toDouble())};
        return result;
    }
};

void TestCatalogueCommand::files_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Items>("items");
    QTest::addColumn<QString>("says");
    // The quoted semicolon belongs to the name and must not split the field. In the second line
    // the price is empty, which is stored as NULL, and "2,5" is read as 2.5. The barcodes keep
    // their leading zeros.
    QTest::newRow("BOM, semicolons, decimal commas, headings in any case and order")
        << QByteArray(
               "\xEF\xBB\xBFprice;BARCODE;name;Expected;Location\r\n1,99;0036000291452;\"Soup; tomato\";12;A-1\r\n"
               ";0012;;2,5;\r\n")
        << QStringList{} << Items{{"0012", "", "2.5", "", "-"}, {"0036000291452", "Soup; tomato", "12", "A-1", "1.99"}}
        << "UTF-8 with a byte order mark, separated by semicolons";
    // The byte FC is ü in Windows-1252 but not valid in UTF-8, so the encoding has to be detected.
    // The doubled quotes stand for one quote each.
    QTest::newRow("Windows-1252, Barcode number, quotes, an unknown column left out")
        << QByteArray("\"Barcode number\",Name,Expected,Colour\n\"ABC-1\",\"M\xFCller \"\"X\"\"\",3,red\n")
        << QStringList{} << Items{{"ABC-1", "Müller \"X\"", "3", "", "-"}} << "Left out the column \"Colour\"";
    // With no headings the first line is already an item. The "-" in --columns drops the second
    // field, "x".
    QTest::newRow("no headings: --columns, a column skipped")
        << QByteArray("0001\tx\tBolt\t7\n") << QStringList{"--columns", "barcode,-,name,expected"}
        << Items{{"0001", "Bolt", "7", "", "-"}} << "columns as --columns names them";
}

void TestCatalogueCommand::files()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(Items, items);
    QFETCH(QString, says);
    const Run done = catalogue(QStringList{"import", write("items.csv", text)} + options);
    QVERIFY2(done.status == 0, qPrintable(done.err));
    QVERIFY2(done.out.contains(says), qPrintable(done.out));
    // The fetched variable hides the method of the same name, hence this->.
    QCOMPARE(this->items(), items);
    QCOMPARE(m_fixture.rows(), Items{}); // the barcode table is never written
}

void TestCatalogueCommand::faultsLeaveTheCatalogueAsItWas_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("says");
    const QByteArray head = "Barcode,Name,Expected,Price\n1,a,1,\n";
    QTest::newRow("negative quantity") << head + "2,b,-1,\n"
                                       << "line 3: the expected quantity \"-1\" of 2";
    QTest::newRow("non-numeric quantity") << head + "2,b,some,\n"
                                          << "line 3: the expected quantity \"some\"";
    QTest::newRow("empty quantity") << head + "2,b,,\n"
                                    << "line 3: the expected quantity \"\"";
    // The quotes make "1,5" one field, but where commas separate the fields a comma is not
    // accepted as the decimal sign.
    QTest::newRow("decimal comma beside commas") << head + "2,b,\"1,5\",\n"
                                                 << "line 3";
    QTest::newRow("bad price") << head + "2,b,1,1.2.3\n"
                               << "line 3: the price \"1.2.3\"";
    QTest::newRow("empty barcode") << head + ",b,1,\n"
                                   << "line 3: the barcode is empty";
    QTest::newRow("a barcode twice") << head + "3,c,1,\n1,d,1,\n"
                                     << "line 4: the barcode 1 is listed already on line 2";
    // Padded with zeros to 14 digits, the 12-digit and the 13-digit number both become
    // 00036000291452, so they name the same item.
    QTest::newRow("one GTIN with and without leading zeros")
        << head + "036000291452,c,1,\n0036000291452,d,1,\n"
        << "line 4: the barcode 0036000291452 is listed already on line 3 (as the same GTIN-14, 00036000291452)";
    // The other lines end in a comma, which makes an empty fourth field for the price; this one
    // lacks it.
    QTest::newRow("a field short") << head + "2,b,1\n"
                                   << "line 3: 3 fields, where the headings name 4";
    QTest::newRow("no Expected column") << QByteArray("Barcode,Name\n1,a\n") << "no column is headed \"Expected\"";
    QTest::newRow("a quote that never ends") << head + "\"2,b,1,\n"
                                             << "line 3";
}

void TestCatalogueCommand::faultsLeaveTheCatalogueAsItWas()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, says);
    // KEEP is there to be lost: the faulty file is imported with --replace, so a catalogue emptied
    // before the file was fully checked would show.
    QCOMPARE(catalogue({"import", write("before.csv", "Barcode,Name,Expected\nKEEP,kept,1\n")}).status, 0);
    const Run failed = catalogue({"import", "--replace", write("bad.csv", text)});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains(says), qPrintable(failed.err));
    QVERIFY2(failed.err.contains("the catalogue is as it was"), qPrintable(failed.err));
    QCOMPARE(items(), (Items{{"KEEP", "kept", "1", "", "-"}}));
}

void TestCatalogueCommand::mergeUpdatesByBarcodeAndReplaceSwapsTheWhole()
{
    QCOMPARE(
        catalogue({"import", write("a.csv", "Barcode,Name,Expected,Location,Price\nA,a,1,L1,2\nB,b,2,L2,3\n")}).status,
        0);
    // A catalogue that holds items takes a file only when told how.
    const Run unsaid = catalogue({"import", write("b.csv", "Barcode,Expected\nB,5\nC,6\n")});
    QCOMPARE(unsaid.status, 1);
    QVERIFY2(unsaid.err.contains("--replace") && unsaid.err.contains("--merge"), qPrintable(unsaid.err));

    // The refused import above left b.csv in the scratch folder, and it is used again from here
    // on. B is in the catalogue and counts as updated, C is not and counts as new.
    const Run dry = catalogue({"import", "--merge", "--dry-run", m_fixture.path("b.csv")});
    QVERIFY2(dry.out.contains("would hold 1 new, 1 updated; nothing was changed"), qPrintable(dry.out));
    QCOMPARE(items().size(), 2);

    // What the file has no column for stays as it was.
    const Run merged = catalogue({"import", "--merge", m_fixture.path("b.csv")});
    QVERIFY2(merged.status == 0, qPrintable(merged.err));
    QCOMPARE(items(), (Items{{"A", "a", "1", "L1", "2"}, {"B", "b", "5", "L2", "3"}, {"C", "", "6", "", "-"}}));

    // Unlike the merge, this drops the name, location and price of B, because b.csv has no columns
    // for them.
    const Run replaced = catalogue({"import", "--replace", m_fixture.path("b.csv")});
    QVERIFY2(replaced.out.contains("2 items in place of the 3 it held"), qPrintable(replaced.out));
    QCOMPARE(items(), (Items{{"B", "", "5", "", "-"}, {"C", "", "6", "", "-"}}));

    // Options that contradict each other, or do not belong to the command, end with status 2. A
    // request that is well formed but refused ends with 1.
    QCOMPARE(catalogue({"import", "--replace", "--merge", m_fixture.path("b.csv")}).status, 2);
    QCOMPARE(catalogue({"show", "--replace"}).status, 2);
}

void TestCatalogueCommand::showFindsAnItemByItsGtinAndClearAsks()
{
    QCOMPARE(catalogue({"import", write("a.csv", "Barcode;Name;Expected;Price\n0036000291452;Soup;12;1,5\nX;x;1;\n")})
                 .status,
             0);
    // Read with semicolons and a decimal comma, the catalogue is shown with commas and a decimal
    // point: 1,5 comes out as 1.5.
    const Run all = catalogue({"show"});
    QCOMPARE(all.out, QString("Barcode,Name,Expected,Location,Price\r\n0036000291452,Soup,12,,1.5\r\nX,x,1,,\r\n"));
    // Asked for with 12 digits, stored with 13: the two are equal as a GTIN, and the answer shows
    // the barcode as stored.
    const Run one = catalogue({"show", "036000291452"});
    QCOMPARE(one.status, 0);
    QVERIFY2(one.out.contains("Barcode:  0036000291452") && one.out.contains("Name:     Soup"), qPrintable(one.out));
    QCOMPARE(catalogue({"show", "4006381333931"}).status, 1);
    QCOMPARE(catalogue({"import", "--merge", write("b.csv", "Barcode,Expected\n042100005264,1\n")}).status, 0);
    // The six inner digits of 04252614 are 425261. As the last of them is 1, they expand to 42, 1,
    // 0000 and 526, which between the leading 0 and the check digit 4 gives 042100005264.
    QVERIFY(catalogue({"show", "04252614"}).out.contains("Barcode:  042100005264")); // its UPC-E

    const Run declined = catalogue({"clear"}, "n\n");
    QCOMPARE(declined.status, 1);
    QCOMPARE(items().size(), 3);
    const Run cleared = catalogue({"clear"}, "yes\n");
    QVERIFY2(cleared.status == 0 && cleared.out.contains("Removed the 3 items"), qPrintable(cleared.out));
    QCOMPARE(items().size(), 0);
}

void TestCatalogueCommand::readsStandardInputAndRefusesADevice()
{
    // Reading /dev/zero would never reach an end, so the path has to be refused before its
    // contents are read.
    const Run device = catalogue({"import", "/dev/zero"});
    QCOMPARE(device.status, 1);
    QVERIFY2(device.err.contains("/dev/zero is a device"), qPrintable(device.err));
    // The name "-" stands for standard input, and the separator and decimal comma are recognised
    // there as in a file.
    const Run piped = catalogue({"import", "-"}, "Barcode;Expected\n0042;1,5\n");
    QVERIFY2(piped.status == 0, qPrintable(piped.err));
    QCOMPARE(items(), (Items{{"0042", "", "1.5", "", "-"}}));
}

QTEST_GUILESS_MAIN(TestCatalogueCommand)
#include "TestCatalogueCommand.moc"
