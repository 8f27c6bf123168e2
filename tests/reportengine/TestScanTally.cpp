// The stock-take's count of scans on SQLite: every key counted once per scan however large the
// table grows, keys that only split differently kept apart, and the order the database's GROUP BY
// gives text.
#include "ScanTally.h"

#include <QTest>

#include <map>
#include <string>
#include <utility>

using namespace reportengine;

class TestScanTally : public QObject
{
    Q_OBJECT

  private slots:
    void countsManyKeysInByteOrder()
    {
        ScanTally tally;
        std::map<std::pair<std::string, std::string>, qint64> expected;
        const auto scan = [&](const std::string& number, const std::string& symbology) {
            tally.add(number, symbology);
            ++expected[{number, symbology}];
        };
        // Far more keys than the table starts with, in scrambled order and repeated.
        for (int i = 0; i < 30000; ++i)
            scan(std::to_string((i * 7919) % 5000), i % 3 == 0 ? "UPC-A" : "EAN-13");
        // One text split two ways is two keys; an empty number or symbology is a key of its own.
        for (const auto& [number, symbology] : {std::pair<std::string, std::string>{"AB", "C"},
                                                {"A", "BC"},
                                                {"", "EAN-13"},
                                                {"X", ""},
                                                {"\xc3\xa9", "Code 128"}})
            scan(number, symbology);
        scan("AB", "C");

        const std::vector<ScanTally::Tally> tallies = tally.sorted();
        QCOMPARE(tallies.size(), expected.size());
        auto want = expected.begin();
        for (const ScanTally::Tally& got : tallies) {
            QCOMPARE(std::string(got.number), want->first.first);
            QCOMPARE(std::string(got.symbology), want->first.second);
            QCOMPARE(got.scans, want->second);
            ++want;
        }
    }
};

QTEST_APPLESS_MAIN(TestScanTally)
#include "TestScanTally.moc"
