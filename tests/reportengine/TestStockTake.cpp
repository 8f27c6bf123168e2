// The variance's arithmetic: which scans count for which item, the sections and their rows, the
// totals, and where an item's expected quantity stands when scans carry locations.
#include "reportengine/StockTake.h"

#include <QTest>

using namespace reportengine;

namespace
{

// Sets value alone and leaves the rest of each Column at its defaults, so a test picks its cells
// and their order by the list it passes.
QList<Column> columns(std::initializer_list<StockValue> values)
{
    QList<Column> result;
    for (StockValue value : values) {
        Column column;
        column.value = value;
        result.append(column);
    }
    return result;
}

// Every row as "Section | cell | cell ...".
QStringList table(const StockTake& stock, const QList<Column>& shown)
{
    QStringList rows;
    for (qint64 i = 0; i < stock.rowCount(); ++i) {
        const Row row = stock.row(i, shown);
        // An empty cell keeps its bars, so a missing location reads "Beans |  | 2" and an empty
        // last cell leaves "| " at the end of the line.
        rows << row.group + " | " + row.cells.join(" | ");
    }
    return rows;
}

// The expected quantities add up to 12 + 2 + 4 + 0 = 18, the figure both catalogue tests find in
// their Totals row. Beans has neither a location nor a value, which leaves those cells blank.
std::vector<StockItem> catalogue()
{
    return {{"0036000291452", "Soup", 12, "A-1", 1.5},
            {"042100005264", "Beans", 2, {}, std::nullopt},
            {"NOTSEEN", "Ghost", 4, "B", 0.5},
            {"ZERO", "Sample", 0, {}, 3.0}};
}

} // namespace

class TestStockTake : public QObject
{
    Q_OBJECT
  private slots:
    void sectionsAndTotals();
    void locationsBreakAnItemDown();
    void anEmptyCatalogueCountsEverythingAsUnknown();
};

void TestStockTake::sectionsAndTotals()
{
    StockTake stock(catalogue());
    stock.add("036000291452", "UPC-A", 10);  // the item listed as EAN-13
    stock.add("0036000291452", "EAN-13", 3); // the same item as listed
    // 0 425261 4 expands to 0 42100 00526 4, the barcode Beans is listed under.
    stock.add("04252614", "UPC-E", 2);       // Beans, by their UPC-A
    stock.add("4006381333932", "EAN-13", 1); // unknown, with a bad check digit
    stock.add("ZERO", "Code 39", 1);
    stock.finish();
    const auto shown =
        columns({StockValue::Barcode, StockValue::Type, StockValue::Name, StockValue::Location, StockValue::Expected,
                 StockValue::Counted, StockValue::Difference, StockValue::Value, StockValue::Check});
    // Soup's scans merge to 10 + 3 = 13 under the catalogue's spelling, with the type of the first
    // scan. Totals leave the unknown barcode out: counted 13 + 2 + 0 + 1 = 16, value 1.50 - 2.00 +
    // 3.00 = 2.50. Ghost has a row in two sections, yet its 4 enters the totals once.
    QCOMPARE(table(stock, shown),
             (QStringList{
                 "Catalogue items | 0036000291452 | UPC-A | Soup | A-1 | 12 | 13 | 1 | 1.50 | ok",
                 "Catalogue items | 042100005264 | UPC-E | Beans |  | 2 | 2 | 0 |  | ok",
                 "Catalogue items | NOTSEEN |  | Ghost | B | 4 | 0 | -4 | -2.00 | ",
                 "Catalogue items | ZERO | Code 39 | Sample |  | 0 | 1 | 1 | 3.00 | ",
                 "Counted, not in the catalogue | 4006381333932 | EAN-13 | not in the catalogue |  |  | 1 |  |  | bad "
                 "check digit",
                 "Expected, not counted | NOTSEEN |  | Ghost | B | 4 | 0 | -4 | -2.00 | ",
                 "Totals |  |  | Total |  | 18 | 16 | -2 | 2.50 | ",
             }));
    // Adds up all the quantities, the unknown barcode's included, hence one more than the 16 in
    // Totals.
    QCOMPARE(stock.scans(), 17);
    QCOMPARE(stock.sections().size(), size_t(4));
    QCOMPARE(stock.sections()[1].rows, 1);
    QCOMPARE(stock.nameOf("036000291452", "UPC-A"), QString("Soup"));
    // The type decides the match: these twelve digits find the thirteen-digit listing as UPC-A but
    // not as Code 128.
    QCOMPARE(stock.nameOf("036000291452", "Code 128"), StockTake::notInCatalogue());
}

void TestStockTake::locationsBreakAnItemDown()
{
    StockTake stock(catalogue());
    stock.add("0036000291452", "EAN-13", 5, "SHELF-2"); // counted away from A-1 only
    stock.add("0036000291452", "EAN-13", 1, StockTake::noLocation());
    stock.add("042100005264", "UPC-A", 1, "SHELF-1"); // no catalogue location: its first row
    stock.add("042100005264", "UPC-A", 1, "SHELF-2");
    stock.add("NOTSEEN", "Code 39", 4, "B"); // just where it is listed
    stock.add("STRAY", "Code 39", 2, "SHELF-1");
    stock.finish();
    const auto shown = columns({StockValue::Barcode, StockValue::Location, StockValue::ListedAt, StockValue::Expected,
                                StockValue::Counted, StockValue::Difference});
    // Soup's 12 stays on the A-1 row though nothing was counted there, and its other rows expect
    // 0, which keeps the total at 18. The differences give -12 + 5 + 1 - 1 + 1 + 0 + 0 = -6. No
    // "Expected, not counted" section appears, since ZERO, the one uncounted item, expects 0.
    QCOMPARE(table(stock, shown), (QStringList{
                                      "Catalogue items | 0036000291452 | A-1 | A-1 | 12 | 0 | -12",
                                      "Catalogue items | 0036000291452 | SHELF-2 | A-1 | 0 | 5 | 5",
                                      "Catalogue items | 0036000291452 | no location | A-1 | 0 | 1 | 1",
                                      "Catalogue items | 042100005264 | SHELF-1 |  | 2 | 1 | -1",
                                      "Catalogue items | 042100005264 | SHELF-2 |  | 0 | 1 | 1",
                                      "Catalogue items | NOTSEEN | B | B | 4 | 4 | 0",
                                      "Catalogue items | ZERO |  |  | 0 | 0 | 0",
                                      "Counted, not in the catalogue | STRAY | SHELF-1 |  |  | 2 | ",
                                      "Totals |  |  |  | 18 | 12 | -6",
                                  }));
}

void TestStockTake::anEmptyCatalogueCountsEverythingAsUnknown()
{
    StockTake stock({});
    stock.add("B", "Code 39", 2);
    stock.add("A", "Code 39", 1);
    stock.finish();
    // A comes before B although it was added after it. Totals show 0 because both barcodes are
    // unknown.
    QCOMPARE(table(stock, columns({StockValue::Barcode, StockValue::Counted})),
             (QStringList{"Counted, not in the catalogue | A | 1", "Counted, not in the catalogue | B | 2",
                          "Totals |  | 0"}));
}

QTEST_APPLESS_MAIN(TestStockTake)
#include "TestStockTake.moc"
