/*
 * Clicks the window's erase button against a recording scanner and a temporary barcode table, then
 * judges the outcome by the log and by the ordinals the scanner was asked for. Ordinal 20 starts a
 * read, 9 fetches one packet and 1 is the erase, so the absence of ordinal 1 is the proof that
 * nothing was erased. A test loads the scanner through holding(), extracts with btnUpload when the
 * table should have the barcodes, and clears the log after that so that the erase's lines stand
 * alone.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"
#include "dataset/Table.h"

#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

// Erase Barcodes from Memory reads the scanner again and erases at once only when the table
// holds every barcode it holds; otherwise it asks, and Cancel is the default.
class TestEraseProof : public QObject
{
    Q_OBJECT
  private slots:
    void storedBarcodesEraseAtOnce_data();
    void storedBarcodesEraseAtOnce();
    void unstoredBarcodesAskFirst_data();
    void unstoredBarcodesAskFirst();
    void failedSecondReadErasesNothing();
    void escapeCancelsTheRead();

  private:
    // Ordinal 20 answers with the number of packets, so the count and the packets have to change
    // together. The size is taken before the vector is moved from, as it cannot be relied on
    // afterwards.
    static void holding(WindowUnderTest& w, std::vector<Bytes> packets)
    {
        w.scanner.deviceId = {0, 1, 2, 3, 4, 5, 6, 7};
        w.scanner.setResult(20, static_cast<int32_t>(packets.size()));
        w.scanner.packets = std::move(packets);
    }
    static std::vector<Bytes> threeBarcodes()
    {
        return {RecordingScanner::packet(1, "A"), RecordingScanner::packet(2, "B"), RecordingScanner::packet(3, "C")};
    }
    // First log line of an erase while a port is open; each expected log in this class starts with
    // it.
    static constexpr auto kReading = "Reading the scanner to make sure the barcode table holds its barcodes";
};

void TestEraseProof::storedBarcodesEraseAtOnce_data()
{
    QTest::addColumn<bool>("empty"); // the scanner holds nothing, or what an extraction stored
    QTest::newRow("after a complete extraction") << false;
    QTest::newRow("scanner holds nothing") << true;
}

void TestEraseProof::storedBarcodesEraseAtOnce()
{
    QFETCH(bool, empty);
    WindowUnderTest w;
    w.openPort();
    holding(w, empty ? std::vector<Bytes>{} : threeBarcodes());
    // Puts A, B and C in the table. With an empty scanner the erase has to go ahead without any
    // extraction before it.
    if (!empty)
        w.click("btnUpload");
    w.child<QPlainTextEdit>("Memo1")->clear();
    // Without this the extraction's own ordinal 20 would be counted too, and the check for exactly
    // one read would fail.
    w.scanner.calls.clear();
    w.click("btnClear");
    QCOMPARE(w.log(), (QStringList{kReading, "Attempting Clear Cmd", "Clear Response 0"}));
    // The erase is the last call, so the read and the comparison with the table came before it.
    QCOMPARE(w.scanner.ordinals().back(), 1);
    QCOMPARE(w.scanner.callsOf(20).size(), std::size_t{1});
    QCOMPARE(w.scanner.callsOf(9).size(), empty ? std::size_t{0} : std::size_t{3});
}

void TestEraseProof::unstoredBarcodesAskFirst_data()
{
    QTest::addColumn<QString>("before"); // what happened before the erase
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("unstored");
    // Three answers in three situations make nine rows. With nothing stored, all 3 barcodes are
    // missing from the table; after an extraction and one more scan only the new one is.
    for (const char* answer : {"Cancel", "Escape", "Erase"}) {
        QTest::newRow(qPrintable(QString("nothing extracted, %1").arg(answer))) << "nothing" << answer << 3;
        QTest::newRow(qPrintable(QString("read-only table, %1").arg(answer))) << "read-only" << answer << 3;
        QTest::newRow(qPrintable(QString("scanned after the extraction, %1").arg(answer))) << "scanned" << answer << 1;
    }
}

void TestEraseProof::unstoredBarcodesAskFirst()
{
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(int, unstored);
    WindowUnderTest w([&](TempBarcodeStore& store) {
        if (before == "read-only")
            QFile::setPermissions(store.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    });
    w.openPort();
    holding(w, threeBarcodes());
    if (before == "read-only") {
        // Has to exist before the click, because the box it answers comes up while the click is
        // still being handled.
        ModalAnswer refused(testsupport::clickButton(QMessageBox::Ok));
        w.click("btnUpload");
        QVERIFY(refused.answered());
        QVERIFY2(
            w.log().last().startsWith("    Stored 0 of 3; 0 were already in the table; the table refused barcode 0"),
            qPrintable(w.log().last()));
    } else if (before == "scanned") {
        w.click("btnUpload");
        // D is scanned after A, B and C were stored, so the scanner holds 4 barcodes with 1
        // unstored. Calling holding() again also makes ordinal 20 answer 4.
        auto packets = threeBarcodes();
        packets.push_back(RecordingScanner::packet(4, "D"));
        holding(w, packets);
    }
    const int total = before == "scanned" ? 4 : 3;
    w.child<QPlainTextEdit>("Memo1")->clear();
    w.scanner.calls.clear();

    QString text;
    QString defaultButton;
    // Runs during the click on btnClear and fills text and defaultButton by reference, so both can
    // be checked once the click returns.
    ModalAnswer ask([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed check here leaves only the lambda; the test function itself goes on.
        QVERIFY(box);
        text = box->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (answer == "Escape") {
            testsupport::pressEscape(box);
        } else {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer)
                    button->click();
        }
    });
    w.click("btnClear");
    QVERIFY(ask.answered());
    // The same words serve the question and the log line after a refusal, for example 1 of the 4
    // when D is the one left over.
    const QString counted =
        QString("%1 of the %2 barcodes in the scanner are not in the barcode table").arg(unstored).arg(total);
    QCOMPARE(text, counted + ". Erase them anyway?");
    // A label may carry a mnemonic ampersand, which is not part of the name being compared.
    QCOMPARE(defaultButton.remove('&'), QString("Cancel"));
    if (answer == "Erase") {
        QCOMPARE(w.log(), (QStringList{kReading, "Attempting Clear Cmd", "Clear Response 0"}));
        QCOMPARE(w.scanner.ordinals().back(), 1);
    } else {
        QCOMPARE(w.log(), (QStringList{kReading, "    Nothing was erased: " + counted}));
        QVERIFY(w.scanner.callsOf(1).empty());
    }
}

// The scanner gone: the second read fails, nothing is erased, and the log says why.
void TestEraseProof::failedSecondReadErasesNothing()
{
    WindowUnderTest w;
    w.openPort();
    holding(w, threeBarcodes());
    // The table now holds all three barcodes, so the failing read is the one thing that stands in
    // the way of the erase.
    w.click("btnUpload");
    w.child<QPlainTextEdit>("Memo1")->clear();
    w.scanner.setResult(20, Csp2ErrIo);
    w.scanner.lastError = "the device /dev/ttyUSB0 disappeared";
    w.click("btnClear");
    QCOMPARE(w.log(), (QStringList{kReading, "    Nothing was erased: reading the scanner failed (upload, result -13): "
                                             "the device /dev/ttyUSB0 disappeared"}));
    // The calls of the extraction are still on record here, which does no harm as it sends no
    // ordinal 1.
    QVERIFY(w.scanner.callsOf(1).empty());
}

void TestEraseProof::escapeCancelsTheRead()
{
    WindowUnderTest w;
    w.openPort();
    holding(w, threeBarcodes());
    // Set up before the click, and it works for an erase because the erase's read goes through
    // ordinal 20 just as an extraction does.
    w.escapeDuringNextUpload();
    w.click("btnClear");
    QVERIFY(w.scanner.cancelled);
    QCOMPARE(w.log(), (QStringList{kReading, "    Cancelled: nothing was erased"}));
    // The read was begun and nothing followed it: no packet was fetched and no erase was sent.
    QCOMPARE(w.scanner.ordinals(), Ordinals{20});
}

QTEST_MAIN(TestEraseProof)
#include "TestEraseProof.moc"
