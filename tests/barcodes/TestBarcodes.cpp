// Check digits by symbology and the GTIN-14 that matches a scan to a catalogue item.
#include "barcodes/CheckDigit.h"
#include "barcodes/Gtin.h"
#include "barcodes/ItemMatcher.h"

#include <QTest>

// addColumn and QFETCH look a type up in Qt's meta-type system, so the enum is declared to it
// here. The macro has to stand outside any namespace and take the full name.
Q_DECLARE_METATYPE(barcodes::Check)

class TestBarcodes : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot fills a table,
    // and the test slot runs once for each row. Rename both together.
    void checkDigits_data();
    void checkDigits();
    void gtin_data();
    void gtin();
    void matching_data();
    void matching();
};

void TestBarcodes::checkDigits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<barcodes::Check>("check");
    using enum barcodes::Check;
    // The weights alternate 1 and 3 from the left: 4+0+0+18+3+24+1+9+3+9+9+9 is 89, so the check
    // digit 1 brings the sum to 90, a multiple of ten.
    QTest::newRow("EAN-13") << "4006381333931"
                            << "EAN-13" << Good;
    QTest::newRow("EAN-13 with leading zeros") << "0012345678905"
                                               << "EAN-13" << Good;
    QTest::newRow("EAN-13, last digit typed wrong") << "4006381333932"
                                                    << "EAN-13" << BadDigit;
    // The 3 and 9 at places ten and eleven are exchanged. They weighed 9+9 = 18 and now weigh 27+3
    // = 30, a change of 12, which the sum shows. Neighbours that differ by 5 would change it by 10
    // and go unnoticed, so they would not do here.
    QTest::newRow("EAN-13, two digits swapped") << "4006381339331"
                                                << "EAN-13" << BadDigit;
    QTest::newRow("EAN-13, a digit short") << "400638133393"
                                           << "EAN-13" << WrongLength;
    // Thirteen characters, but one is no digit: that is reported as WrongLength too, not as a
    // verdict of its own.
    QTest::newRow("EAN-13, a letter") << "40063813339A1"
                                      << "EAN-13" << WrongLength;
    QTest::newRow("EAN-8") << "96385074"
                           << "EAN-8" << Good;
    QTest::newRow("EAN-8 bad") << "96385075"
                               << "EAN-8" << BadDigit;
    QTest::newRow("UPC-A") << "036000291452"
                           << "UPC-A" << Good;
    QTest::newRow("UPC-A bad") << "036000291453"
                               << "UPC-A" << BadDigit;
    QTest::newRow("UPC-A as thirteen digits") << "0036000291452"
                                              << "UPC-A" << WrongLength;
    // The check digit belongs to the expanded UPC-A. The six digits 425261 end in 1, so the number
    // opens out to 04210000526: 3×13+7 is 46, and the 4 makes 50.
    QTest::newRow("UPC-E, last digit 0-2") << "04252614"
                                           << "UPC-E" << Good;
    QTest::newRow("UPC-E, last digit 3") << "01234531"
                                         << "UPC-E" << Good; // UPC-A 012300000451
    QTest::newRow("UPC-E bad") << "04252615"
                               << "UPC-E" << BadDigit;
    QTest::newRow("UPC-E of six digits") << "425261"
                                         << "UPC-E" << WrongLength;
    // A leading 1 is turned down as WrongLength under UPC-E, although the very same digits pass as
    // UPC-E1 in the next row.
    QTest::newRow("UPC-E with number system 1") << "14252611"
                                                << "UPC-E" << WrongLength;
    QTest::newRow("UPC-E1") << "14252611"
                            << "UPC-E1" << Good;
    QTest::newRow("Bookland EAN") << "9780306406157"
                                  << "Bookland EAN" << Good;
    // ISBN-10 sums with weights 10 down to 1, modulo 11: 0+27+0+42+24+0+24+3+10+2 is 132, which is
    // 12×11.
    QTest::newRow("Bookland as ISBN-10") << "0306406152"
                                         << "Bookland EAN" << Good;
    // The check value can be 10, which X stands for: the first nine digits give 199, and 10 more
    // makes 209, or 19×11.
    QTest::newRow("ISBN-10 ending in X") << "080442957X"
                                         << "Bookland EAN" << Good;
    QTest::newRow("ISBN-10 bad") << "0306406153"
                                 << "Bookland EAN" << BadDigit;
    QTest::newRow("ITF-14") << "10012345678902"
                            << "Interleaved 2 of 5" << Good;
    QTest::newRow("ITF-14 bad") << "10012345678903"
                                << "Interleaved 2 of 5" << BadDigit;
    // Interleaved 2 of 5 is checked at fourteen digits. Six digits give None rather than
    // WrongLength, as the symbology itself allows other lengths.
    QTest::newRow("Interleaved 2 of 5 of another length") << "123456"
                                                          << "Interleaved 2 of 5" << None;
    QTest::newRow("Code 39 has none") << "ABC-123"
                                      << "Code 39" << None;
    QTest::newRow("typed without a type, like an EAN-13") << "4006381333932"
                                                          << "" << BadDigit;
    QTest::newRow("without a type, not a GTIN length") << "12345"
                                                       << "" << None;
}

void TestBarcodes::checkDigits()
{
    QFETCH(QString, number);
    QFETCH(QString, symbology);
    QFETCH(barcodes::Check, check);
    QCOMPARE(barcodes::checkDigit(number, symbology), check);
}

void TestBarcodes::gtin_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("gtin");
    // Two zeros in front bring twelve digits to fourteen. The EAN-13 form of the same item needs
    // one zero and ends at the same text, which is what lets the two match.
    QTest::newRow("UPC-A padded") << "036000291452"
                                  << "UPC-A"
                                  << "00036000291452";
    QTest::newRow("the same item as EAN-13") << "0036000291452"
                                             << "EAN-13"
                                             << "00036000291452";
    QTest::newRow("catalogue entry without a type") << "0036000291452"
                                                    << ""
                                                    << "00036000291452";
    QTest::newRow("EAN-8") << "96385074"
                           << "EAN-8"
                           << "00000096385074";
    QTest::newRow("UPC-E expanded") << "04252614"
                                    << "UPC-E"
                                    << "00042100005264";
    // A last digit of 3 keeps three digits and fills in five zeros: 123453 becomes 123 00000 45.
    // The number system 0 in front and the check digit 1 behind give 012300000451.
    QTest::newRow("UPC-E, last digit 3") << "01234531"
                                         << "UPC-E"
                                         << "00012300000451";
    QTest::newRow("UPC-E, last digit 4") << "01234542"
                                         << "UPC-E"
                                         << "00012340000052";
    // From 5 up the last digit is itself part of the number: 123457 becomes 12345 0000 7, with
    // four zeros.
    QTest::newRow("UPC-E, last digit 5-9") << "01234576"
                                           << "UPC-E"
                                           << "00012345000076";
    QTest::newRow("ITF-14 as it stands") << "10012345678902"
                                         << "Interleaved 2 of 5"
                                         << "10012345678902";
    // gtin14 pads without judging the check digit, so a wrong last digit is carried over as it
    // stands; checkDigit is what reports it.
    QTest::newRow("a bad check digit still names its item") << "036000291453"
                                                            << "UPC-A"
                                                            << "00036000291453";
    QTest::newRow("short Interleaved 2 of 5") << "123456"
                                              << "Interleaved 2 of 5"
                                              << "";
    QTest::newRow("Code 128 digits are no GTIN") << "036000291452"
                                                 << "Code 128"
                                                 << "";
    QTest::newRow("letters") << "ABC"
                             << ""
                             << "";
    QTest::newRow("eleven digits") << "12345678901"
                                   << ""
                                   << "";
}

void TestBarcodes::gtin()
{
    QFETCH(QString, number);
    QFETCH(QString, symbology);
    QFETCH(QString, gtin);
    QCOMPARE(barcodes::gtin14(number, symbology), gtin);
}

void TestBarcodes::matching_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<int>("item");
    QTest::newRow("same text") << "ABC-1"
                               << "Code 39" << 0;
    QTest::newRow("UPC-A scan of an item listed as EAN-13") << "036000291452"
                                                            << "UPC-A" << 1;
    QTest::newRow("UPC-E scan of an item listed as UPC-A") << "04252614"
                                                           << "UPC-E" << 2;
    QTest::newRow("same text wins over a GTIN") << "96385074"
                                                << "EAN-8" << 3;
    QTest::newRow("ten digits match as text only") << "0096385074"
                                                   << "" << 4;
    // Padded to 00000096385074 this is the GTIN of items 3 and 5 alike, and its text equals
    // neither, so the item added first is returned. The order of the add calls therefore matters.
    QTest::newRow("the first item of a shared GTIN") << "0000096385074"
                                                     << "EAN-13" << 3;
    QTest::newRow("Code 128 digits match only as text") << "0036000291452"
                                                        << "Code 128" << 1;
    // As UPC-A these digits find item 1. As Code 128 they get no GTIN, so only an identical text
    // could match, and -1 means no item.
    QTest::newRow("Code 128 digits of another text") << "036000291452"
                                                     << "Code 128" << -1;
    QTest::newRow("unknown") << "4006381333931"
                             << "EAN-13" << -1;
    QTest::newRow("a leading zero is not dropped for text") << "BC-1"
                                                            << "Code 39" << -1;
}

void TestBarcodes::matching()
{
    QFETCH(QString, number);
    QFETCH(QString, symbology);
    QFETCH(int, item);
    barcodes::ItemMatcher matcher;
    matcher.add("ABC-1", 0);
    matcher.add("0036000291452", 1);
    matcher.add("042100005264", 2);
    matcher.add("96385074", 3);
    matcher.add("0096385074", 4);     // ten digits: no GTIN, text only
    matcher.add("00000096385074", 5); // the GTIN of item 3 again
    QCOMPARE(matcher.find(number, symbology), item);
}

QTEST_APPLESS_MAIN(TestBarcodes)
#include "TestBarcodes.moc"
