/*
 * Clicks the extract button with a scripted scanner and checks the calls made, the log and the
 * rows in a temporary table. A run gets the count from ordinal 20, then device ID, protocol,
 * system status and software version from 7, 11, 15 and 14; for a usable packet it then calls 9 to
 * fetch, 32 for the time stamp and 5 for the symbology name. Each row is posted before the next
 * fetch, so a run that ends early keeps what it had. The tests index the log by position: 0 and 1
 * for the response, 2 to 5 for the identity, then skipped barcodes and the summary.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"
#include "dataset/Table.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include <string>

// Extraction: the response and identity lines, the packet loop, and the rows it posts.
class TestUploadCommand : public QObject
{
    Q_OBJECT
  private slots:
    void failedUploadLogsResponseOnly();
    void countZeroLogsIdentityAndWritesNoRow();
    void deviceIdLine_data();
    void deviceIdLine();
    void lowByteLines_data();
    void lowByteLines();
    void softwareVersionLine_data();
    void softwareVersionLine();
    void rowsFromPackets();
    void packetLengthRule_data();
    void packetLengthRule();
    void unusablePacketSaysWhy();
    void symbologyLimit_data();
    void symbologyLimit();
    void failedTextCallsLeaveEmptyFields();
    void eachRowPostedBeforeNextFetchUnderBusyCursor();
    void refusedPostEndsRunKeepingEarlierRows();
    void secondExtractionSaysWhatWasThere_data();
    void secondExtractionSaysWhatWasThere();
    void skipChoiceIsRemembered();
    void progressCountsBarcodes();
    void cancelledDownloadThenFullOne();

  private:
    // Gives the two identity calls something valid to answer. The zero byte ends the version text,
    // so it reads V1.
    static void identify(WindowUnderTest& w)
    {
        w.scanner.deviceId = {0x12, 0x34};
        w.scanner.softwareVersion = {'V', '1', 0};
    }
    // The port open and the scanner identified, holding these packets.
    static void holding(WindowUnderTest& w, std::vector<Bytes> packets)
    {
        w.openPort();
        identify(w);
        // The count is read before the packets are moved away in the next statement.
        w.scanner.setResult(20, static_cast<int32_t>(packets.size()));
        w.scanner.packets = std::move(packets);
    }
};

void TestUploadCommand::failedUploadLogsResponseOnly()
{
    WindowUnderTest w;
    w.openPort();
    // A negative answer to ordinal 20 ends the run there: no identity call follows, and no summary
    // line.
    w.scanner.setResult(20, -1);
    w.click("btnUpload");
    QCOMPARE(w.log(), (QStringList{"Attempting UpLoad", "Upload Response -1"}));
    QCOMPARE(w.scanner.ordinals(), Ordinals{20});
    QCOMPARE(w.form.lastResponse, -1);
    QCOMPARE(QString(w.form.messageText.data()), QString("Upload Response -1"));
    QVERIFY(w.store.rows().isEmpty());
}

void TestUploadCommand::countZeroLogsIdentityAndWritesNoRow()
{
    WindowUnderTest w;
    w.openPort();
    // Zero is a valid count and not a failure, so the identity is still asked for and the summary
    // still written.
    w.scanner.setResult(20, 0);
    // A byte is shown in hex, padded with a space to two places and followed by a space, so 0x01,
    // 0x02 and 0xAB become " 1  2 AB ".
    w.scanner.deviceId = {0x01, 0x02, 0xAB};
    w.scanner.setResult(11, 0x21);
    w.scanner.setResult(15, 0x07);
    // Six characters and the closing zero make seven bytes, the 7 that lastResponse holds at the
    // end.
    w.scanner.softwareVersion = {'C', 'S', '1', '5', '0', '4', 0};
    w.click("btnUpload");
    QCOMPARE(w.log(), (QStringList{"Attempting UpLoad", "Upload Response 0", "Device ID =  1  2 AB ", "Protocol = 21",
                                   "System Status =  7", "SW Version = CS1504",
                                   "    Stored 0 of 0; 0 were already in the table"}));
    // With no packets there is no ordinal 9, nor the 32 and 5 that go with a packet.
    QCOMPARE(w.scanner.ordinals(), (Ordinals{20, 7, 11, 15, 14}));
    // Device ID and version are each asked for with a maximum of 9 bytes.
    QCOMPARE(w.scanner.callsOf(7).at(0).args, Ordinals{9});
    QCOMPARE(w.scanner.callsOf(14).at(0).args, Ordinals{9});
    QCOMPARE(w.form.lastResponse, 7); // the version's length, the last result stored
    // messageText keeps the upload's own line, although lastResponse has moved on to the later
    // identity calls.
    QCOMPARE(QString(w.form.messageText.data()), QString("Upload Response 0"));
    QVERIFY(w.store.rows().isEmpty());
}

void TestUploadCommand::deviceIdLine_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("result"); // -100: the count written
    QTest::addColumn<QString>("line");
    QTest::newRow("bytes below 0x10") << Bytes{0x0A, 0x00, 0x0F, 0x10} << -100 << "Device ID =  A  0  F 10 ";
    QTest::newRow("eight bytes") << Bytes{1, 2, 3, 4, 5, 6, 7, 0xFF} << -100 << "Device ID =  1  2  3  4  5  6  7 FF ";
    // A result of 0 or less counts as an error even though the scanner has a byte to give.
    QTest::newRow("zero is an error") << Bytes{1} << 0 << "Device ID = Error!";
    QTest::newRow("negative is an error") << Bytes{1} << -1 << "Device ID = Error!";
    // The answer claims 31 bytes where at most 9 were asked for, so the line must stop after the
    // ninth; 10 and 11 do not appear.
    QTest::newRow("count above the max shows the max")
        << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 31 << "Device ID =  1  2  3  4  5  6  7  8  9 ";
}

void TestUploadCommand::deviceIdLine()
{
    QFETCH(Bytes, bytes);
    QFETCH(int, result);
    QFETCH(QString, line);
    WindowUnderTest w;
    w.openPort();
    w.scanner.deviceId = bytes;
    // Without a set result the scanner answers with the number of bytes it wrote.
    if (result != -100)
        w.scanner.setResult(7, result);
    w.click("btnUpload");
    // value() gives an empty string when the log is too short, so the test then fails on the
    // comparison and does not read past the end.
    QCOMPARE(w.log().value(2), line);
    // Two response lines, four identity lines and the summary make seven, so an unreadable device
    // ID does not end the run.
    QCOMPARE(w.log().size(), 7);
}

void TestUploadCommand::lowByteLines_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("shown");
    // Only the low byte is shown: 0x102 leaves 2, padded to two places. A result of -1 shows as
    // FF, so here, unlike the device ID, a negative number is not turned into Error!.
    QTest::newRow("0x102") << 0x102 << " 2";
    QTest::newRow("-1") << -1 << "FF";
    QTest::newRow("0") << 0 << " 0";
    QTest::newRow("0xC3") << 0xC3 << "C3";
}

void TestUploadCommand::lowByteLines()
{
    QFETCH(int, result);
    QFETCH(QString, shown);
    WindowUnderTest w;
    w.openPort();
    identify(w);
    w.scanner.setResult(11, result);
    w.scanner.setResult(15, result);
    w.click("btnUpload");
    QCOMPARE(w.log().value(3), "Protocol = " + shown);
    QCOMPARE(w.log().value(4), "System Status = " + shown);
}

void TestUploadCommand::softwareVersionLine_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("result"); // -100: the count written
    QTest::addColumn<QString>("line");
    // The text ends at the first zero, so the x after it is not shown.
    QTest::newRow("ends with zero") << Bytes{'V', '2', '.', '1', 0, 'x'} << -100 << "SW Version = V2.1";
    QTest::newRow("no zero in first 9") << Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'} << -100
                                        << "SW Version = ABCDEFGHI";
    QTest::newRow("count above the max") << Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'} << 40
                                         << "SW Version = ABCDEFGHI";
    QTest::newRow("shorter than the device ID") << Bytes{'V', '9'} << -100 << "SW Version = V9";
    // The expected text is built from the character code, so it does not depend on the encoding of
    // the source.
    QTest::newRow("Latin-1 byte") << Bytes{'V', 0xE9, 0} << -100 << QString("SW Version = V%1").arg(QChar(0xE9));
    QTest::newRow("zero is an error") << Bytes{'V'} << 0 << "SW Version = Error!";
    QTest::newRow("negative is an error") << Bytes{'V'} << -5 << "SW Version = Error!";
}

void TestUploadCommand::softwareVersionLine()
{
    QFETCH(Bytes, bytes);
    QFETCH(int, result);
    QFETCH(QString, line);
    WindowUnderTest w;
    w.openPort();
    // The ID is read before the version. If the version text were not ended at its own length,
    // bytes left over in a shared buffer could show, as in V9DDDDDDD.
    w.scanner.deviceId = {'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D'};
    w.scanner.softwareVersion = bytes;
    if (result != -100)
        w.scanner.setResult(14, result);
    w.click("btnUpload");
    QCOMPARE(w.log().value(5), line);
}

void TestUploadCommand::rowsFromPackets()
{
    WindowUnderTest w;
    const std::string sixty(60, '7');
    // Besides the barcode a packet has six more bytes, so 94 characters make 100, the largest
    // packet that fits the buffer.
    const std::string longest(94, 'L');
    holding(w,
            {RecordingScanner::packet(3, "0123456789012", {0x10, 0x00, 0x20, 0x30}), RecordingScanner::packet(4, sixty),
             RecordingScanner::packet(5, std::string("caf\xE9", 4)), RecordingScanner::packet(6, longest)});
    w.click("btnUpload");

    const QList<QStringList> rows = w.store.rows();
    QCOMPARE(rows.size(), 4);
    // A row holds the barcode, the symbology name and the time stamp. The four stamp bytes of the
    // packet, 10 00 20 30 in hex, come back in the stamp text.
    QCOMPARE(rows[0], (QStringList{"0123456789012", "Symbology 3", "stamp 10002030"}));
    QCOMPARE(rows[1][0], QString::fromStdString(sixty));
    // The byte 0xE9 is taken as Latin-1. Read as UTF-8 it would be an incomplete sequence and the
    // letter would be lost.
    QCOMPARE(rows[2][0], QString("caf%1").arg(QChar(0xE9)));
    QCOMPARE(rows[3][0], QString::fromStdString(longest));
    QCOMPARE(w.log().size(), 7);
    QCOMPARE(w.log().last(), QString("    Stored 4 of 4; 0 were already in the table"));

    // After the five calls of the response and identity come four groups of 9, 32 and 5, one group
    // for each packet.
    QCOMPARE(w.scanner.ordinals(), (Ordinals{20, 7, 11, 15, 14, 9, 32, 5, 9, 32, 5, 9, 32, 5, 9, 32, 5}));
    const std::vector<ScannerCall> fetches = w.scanner.callsOf(9);
    // Packets are numbered from 0, and each fetch passes the buffer's size of 100.
    for (int32_t i = 0; i < 4; ++i)
        QCOMPARE(fetches[static_cast<std::size_t>(i)].args, (Ordinals{i, 100}));
    QCOMPARE(w.scanner.callsOf(32).at(0).input, (Bytes{0x10, 0x00, 0x20, 0x30}));
    QCOMPARE(w.scanner.callsOf(32).at(0).args, Ordinals{29});
    QCOMPARE(w.scanner.callsOf(5).at(0).args, (Ordinals{3, 39}));
    QCOMPARE(w.form.lastResponse, 100); // the last packet's length
    QCOMPARE(QString(w.form.messageText.data()), QString("Upload Response 4"));
}

void TestUploadCommand::packetLengthRule_data()
{
    QTest::addColumn<int>("result"); // what ordinal 9 answers for the middle packet; -100: its length
    QTest::addColumn<Bytes>("packet");
    QTest::addColumn<QStringList>("barcodes");
    QTest::addColumn<QString>("skipped"); // the log's line for the middle barcode, if it held one the table lacks
    QTest::addColumn<QString>("summary");
    // An empty barcode leaves just the six other bytes, the shortest packet that still counts as
    // holding a barcode and gets a row.
    const Bytes six = RecordingScanner::packet(2, "");
    const Bytes five{4, 2, 1, 2, 3};
    QTest::newRow("length 6: empty barcode") << -100 << six << QStringList{"A", "", "C"} << ""
                                             << "    Stored 3 of 3; 0 were already in the table";
    // Five bytes or fewer hold no barcode: nothing was lost, so no line of its own.
    QTest::newRow("length 5: no barcode") << -100 << five << QStringList{"A", "C"} << ""
                                          << "    Stored 2 of 3; 0 were already in the table; 1 packet held no barcode";
    QTest::newRow("negative: skipped")
        << -2 << six << QStringList{"A", "C"} << "    Barcode 1 skipped (result -2): the library could not hand it over"
        << "    Stored 2 of 3; 0 were already in the table; 1 barcode could not be read (see above)";
    // The scanner reports 150 whatever the size of the packet it has. Taking off the six other
    // bytes gives the 144 characters named in the log.
    QTest::newRow("length above the max: skipped")
        << 150 << RecordingScanner::packet(2, "B") << QStringList{"A", "C"}
        << "    Barcode 1 skipped: a packet of 150 bytes, a barcode of 144 characters, is longer than the 100-byte "
           "packet buffer"
        << "    Stored 2 of 3; 0 were already in the table; 1 barcode could not be read (see above)";
}

void TestUploadCommand::packetLengthRule()
{
    QFETCH(int, result);
    QFETCH(Bytes, packet);
    QFETCH(QStringList, barcodes);
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "A"), packet, RecordingScanner::packet(1, "C")});
    if (result != -100) {
        // Queued results answer the calls in order. The first is for packet 0, where A and six
        // more bytes make 7; the second is the one under test, for packet 1. Packet 2 is left to
        // answer with its own length.
        w.scanner.queueResult(9, 7);
        w.scanner.queueResult(9, result);
    }
    w.click("btnUpload");
    QStringList stored;
    for (const QStringList& row : w.store.rows())
        stored << row[0];
    // C is stored in every row of the table, so a bad packet in the middle is passed over without
    // ending the run.
    QCOMPARE(stored, barcodes);
    QCOMPARE(w.scanner.callsOf(9).size(), std::size_t{3});
    QFETCH(QString, skipped);
    QFETCH(QString, summary);
    QStringList expected{summary};
    // The line about a skipped barcode comes before the summary.
    if (!skipped.isEmpty())
        expected.prepend(skipped);
    // Everything after the identity lines is compared, so an extra line fails the test too.
    QCOMPARE(w.log().mid(6), expected);
}

// A barcode that the library cannot hand over is lost to the run; the log says which and why.
void TestUploadCommand::unusablePacketSaysWhy()
{
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B")});
    w.scanner.queueResult(9, 7);
    w.scanner.queueResult(9, -16);
    // The library's own error text is logged as the reason. In the -2 row of packetLengthRule,
    // where this text is not set, a general wording takes its place.
    w.scanner.lastError = "barcode packet 1 is 120 bytes, more than max 100";
    w.click("btnUpload");
    // The usual seven lines and one more for the skipped barcode.
    QCOMPARE(w.log().size(), 8);
    QCOMPARE(w.log().at(6),
             QString("    Barcode 1 skipped (result -16): barcode packet 1 is 120 bytes, more than max 100"));
    QCOMPARE(w.store.rows().size(), 1);
}

void TestUploadCommand::symbologyLimit_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("passed");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("15") << 15 << 15;
    // Codes above 15 are passed on as 15, so 16, 0x41 and 0xFF end up with the same symbology
    // name.
    QTest::newRow("16") << 16 << 15;
    QTest::newRow("0x41") << 0x41 << 15;
    QTest::newRow("0xFF") << 0xFF << 15;
}

void TestUploadCommand::symbologyLimit()
{
    QFETCH(int, code);
    QFETCH(int, passed);
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(static_cast<unsigned char>(code), "X")});
    w.click("btnUpload");
    QCOMPARE(w.scanner.callsOf(5).at(0).args, (Ordinals{passed, 39}));
    // The stored name belongs to the limited code, not to the code in the packet. value() keeps a
    // missing row from being read out of range.
    QCOMPARE(w.store.rows().value(0).value(1), QString("Symbology %1").arg(passed));
}

void TestUploadCommand::failedTextCallsLeaveEmptyFields()
{
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "FIRST"), RecordingScanner::packet(2, "SECOND")});
    // Switches the text calls off at the fetch of packet 1. Ordinals 32 and 5 for that packet come
    // after its 9, so they already write nothing, while packet 0 has had both of its texts.
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 9 && call.args[0] == 1)
            w.scanner.writeTexts = false;
    };
    w.click("btnUpload");
    const QList<QStringList> rows = w.store.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QStringList{"FIRST", "Symbology 1", "stamp 01020304"}));
    // The fields have to be empty and must not repeat the texts of the first row, which a buffer
    // not reset between packets would give.
    QCOMPARE(rows[1], (QStringList{"SECOND", "", ""}));
}

void TestUploadCommand::eachRowPostedBeforeNextFetchUnderBusyCursor()
{
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B"), RecordingScanner::packet(1, "C")});
    QList<qsizetype> rowsAtFetch;
    // Stays true only if the wait cursor is set at every scanner call of the run; one call without
    // it makes the value false for good.
    bool busyThroughout = true;
    w.scanner.onCall = [&](const ScannerCall& call) {
        const QCursor* cursor = QApplication::overrideCursor();
        busyThroughout = busyThroughout && cursor && cursor->shape() == Qt::WaitCursor;
        if (call.ordinal == 9)
            rowsAtFetch << w.store.rows().size();
    };
    w.click("btnUpload");
    // Before the fetch of packet i there are already i rows, so a run that breaks off loses none
    // of the barcodes fetched before.
    QCOMPARE(rowsAtFetch, (QList<qsizetype>{0, 1, 2}));
    QVERIFY(busyThroughout);
    // The override has to be gone after the run, or the whole application would keep the wait
    // cursor.
    QVERIFY(!QApplication::overrideCursor());
}

void TestUploadCommand::refusedPostEndsRunKeepingEarlierRows()
{
    WindowUnderTest w;
    // The table itself refuses B, so A is posted and the run ends at the second row.
    w.store.refuseBarcode("B");
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B"), RecordingScanner::packet(1, "C")});
    QString shown;
    ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // The wait cursor must be taken off before the box opens, as the user now has to answer
        // and is no longer waiting.
        QVERIFY(!QApplication::overrideCursor());
        shown = box->text();
        box->accept();
    });
    w.click("btnUpload");
    QVERIFY2(shown.contains("barcode B refused"), qPrintable(shown));
    QCOMPARE(w.store.rows().size(), 1);
    QCOMPARE(w.store.rows()[0][0], QString("A"));
    // A and B were fetched; C was not asked for after the refusal.
    QCOMPARE(w.scanner.callsOf(9).size(), std::size_t{2});
    // Browse means that no insert is still under way, so the table can be used again.
    QCOMPARE(w.form.targetOutput->state(), dataset::Table::State::Browse);
    QCOMPARE(w.form.targetOutput->recordCount(), 1);

    // The refused row is not left pending: the next run stores every barcode again.
    w.store.exec("DROP TRIGGER refuse");
    w.scanner.calls.clear();
    w.click("btnUpload");
    // The one row of the first run and three of the second. A is there twice, as duplicates are
    // kept unless skip is chosen.
    QCOMPARE(w.store.rows().size(), 4);
}

// The same barcodes extracted twice: the second run says they were there, and with skip leaves
// them out, by scanlet-cli's rule: a repeat within one run is kept, as the table did not hold it.
void TestUploadCommand::secondExtractionSaysWhatWasThere_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("rows");
    // Keeping adds the three rows again and makes 6, while skip leaves the count at 3. Both A
    // packets of the second run count as already there.
    QTest::newRow("keep") << false << "    Stored 3 of 3; 3 were already in the table" << 6;
    QTest::newRow("skip") << true << "    Stored 0 of 3; 3 were already in the table and left out" << 3;
}

void TestUploadCommand::secondExtractionSaysWhatWasThere()
{
    QFETCH(bool, skip);
    QFETCH(QString, second);
    QFETCH(int, rows);
    WindowUnderTest w;
    w.child<QAction>("SkipDuplicates1")->setChecked(skip);
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B")});
    w.click("btnUpload");
    // The second A is not counted as a duplicate here, because the table was empty when the run
    // began.
    QCOMPARE(w.log().last(), QString("    Stored 3 of 3; 0 were already in the table"));
    w.click("btnUpload");
    QCOMPARE(w.log().last(), second);
    QCOMPARE(w.store.rows().size(), rows);
    // The window's own view of the table has to agree with the rows in the database.
    QCOMPARE(w.form.targetOutput->recordCount(), rows);
    // Skip looks through the index of scanlet-cli's --duplicates skip; keep counts in one pass and
    // leaves the table without an index to keep up at every row.
    QCOMPARE(w.store.exec("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'output_lookup'").next(), skip);
}

void TestUploadCommand::skipChoiceIsRemembered()
{
    WindowUnderTest w;
    auto* item = w.child<QAction>("SkipDuplicates1");
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked()); // keep, by default
    QVERIFY(w.child<QMenu>("File1")->actions().contains(item));
    item->setChecked(true);
    // The second window is built while the first still exists, so the choice must have been saved
    // when the item was toggled and not when the window closes.
    TMainForm next(w.scanner.library(), w.desktop);
    QVERIFY(next.findChild<QAction*>("SkipDuplicates1")->isChecked());
    // Turning the choice off has to be saved as well, not just turning it on.
    item->setChecked(false);
    TMainForm third(w.scanner.library(), w.desktop);
    QVERIFY(!third.findChild<QAction*>("SkipDuplicates1")->isChecked());
}

// The last panel counts barcodes, not bytes: those of the answer so far, then those stored of all.
void TestUploadCommand::progressCountsBarcodes()
{
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B"), RecordingScanner::packet(1, "C")});
    QStringList shown;
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 20) {
            // Two barcodes against 400 reported shows which number the panel uses: it has to read
            // 2 barcodes.
            w.scanner.barcodesReceived = 2;
            w.scanner.reportProgress(400);
            shown << w.form.statusPanel(4);
            w.scanner.barcodesReceived = -1;
        } else if (call.ordinal == 9 && call.args[0] == 1) {
            // At the fetch of packet 1 only packet 0 has been stored, which gives 1 of 3.
            shown << w.form.statusPanel(4);
        }
    };
    w.click("btnUpload");
    QCOMPARE(shown, (QStringList{"2 barcodes", "1 of 3"}));
    // The panel is emptied when the run ends.
    QCOMPARE(w.form.statusPanel(4), QString());
}

// Escape during the wait cancels the upload: nothing of it is stored, and the log says so; the
// next Extract stores everything.
void TestUploadCommand::cancelledDownloadThenFullOne()
{
    WindowUnderTest w;
    holding(w, {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B")});
    // Applies to the next upload only, so the second click below runs to its end.
    w.escapeDuringNextUpload();
    w.click("btnUpload");
    QVERIFY(w.scanner.cancelled);
    // The cancelled read comes back as result -18. It is logged like other responses, but the line
    // after it says Cancelled and no error is reported.
    QCOMPARE(w.log(), (QStringList{"Attempting UpLoad", "Upload Response -18",
                                   "    Cancelled: nothing was stored and nothing was erased"}));
    QVERIFY(w.store.rows().isEmpty());
    // A cancelled run asks for neither the identity nor a packet, so no row can come from it.
    QCOMPARE(w.scanner.ordinals(), Ordinals{20});

    w.child<QPlainTextEdit>("Memo1")->clear();
    w.click("btnUpload");
    // Both barcodes are still in the scanner after the cancelled run, and none of them counts as
    // already stored.
    QCOMPARE(w.store.rows().size(), 2);
    QCOMPARE(w.log().last(), QString("    Stored 2 of 2; 0 were already in the table"));
}

QTEST_MAIN(TestUploadCommand)
#include "TestUploadCommand.moc"
