// The window's Extract on record in the download history, and the erase after it.
#include "ModalAnswer.h"
#include "WindowUnderTest.h"

#include "scanlet/BarcodeTable.h"
#include "scanlet/DownloadHistory.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>

class TestExtractHistory : public QObject
{
    Q_OBJECT
  private slots:
    void anExtractAndItsEraseAreOnRecord();
    void aRunThatEndsEarlyRecordsWhatItStored();
    void anUnwritableHistoryLeavesTheRowsStored();

  private:
    // Opens the port as well as loading the scanner. A test that needs other packets later sets
    // them on the scanner directly and so keeps the same link.
    static void holding(WindowUnderTest& w, std::vector<Bytes> packets)
    {
        w.openPort();
        w.scanner.deviceId = {0x12, 0xAB};
        w.scanner.softwareVersion = {'V', '1', 0};
        w.scanner.setResult(20, static_cast<int32_t>(packets.size()));
        w.scanner.packets = std::move(packets);
    }
    static std::vector<Bytes> threeBarcodes()
    {
        return {RecordingScanner::packet(1, "A"), RecordingScanner::packet(1, "B"), RecordingScanner::packet(1, "C")};
    }
    // The records, each by its field names.
    static QList<QHash<QString, QString>> records()
    {
        // A record arrives as a bare list of values, so id goes in front of the field names to
        // make names and values line up by position.
        const QStringList fields = QStringList{"id"} + scanlet::historyFields();
        QList<QHash<QString, QString>> result;
        for (const QStringList& values : scanlet::downloadsSince(scanlet::aliasName, scanlet::tableFile, {})) {
            QHash<QString, QString> record;
            // value(i) gives an empty string when a record is shorter than the field list, so a
            // missing value shows up as a failed comparison and not as an access out of range.
            for (qsizetype i = 0; i < fields.size(); ++i)
                record[fields[i]] = values.value(i);
            result << record;
        }
        return result;
    }
};

void TestExtractHistory::anExtractAndItsEraseAreOnRecord()
{
    WindowUnderTest w;
    // With skip on, the second run has to leave out the A that the first run stored.
    w.form.findChild<QAction*>("SkipDuplicates1")->setChecked(true);
    holding(w, {RecordingScanner::packet(1, "A")});
    w.click("btnUpload");
    // The second run reads A, B and C, skips A and adds two rows. The first run used key 1, so the
    // new keys are 2 and 3.
    w.scanner.setResult(20, 3);
    w.scanner.packets = threeBarcodes();
    w.click("btnUpload"); // A is left out
    QCOMPARE(w.store.rows().size(), 3);
    QList<QHash<QString, QString>> history = records();
    QCOMPARE(history.size(), 2);
    QCOMPARE(history[0]["rows_added"], "1");
    QCOMPARE(history[0]["last_key"], "1");
    // Drops the first run's record, so that history[0] is the second run in the checks that
    // follow.
    history.removeFirst();
    // The device ID is kept as two-digit hex, 0x12 and 0xAB giving 12 AB, and the version text
    // ends at its zero byte. erased_at stays empty until an erase follows.
    const QHash<QString, QString> expected{
        {"program", "scanlet"}, {"port", w.child<QComboBox>("cbPortID")->currentText()},
        {"device_id", "12 AB"}, {"software_version", "V1"},
        {"barcodes_read", "3"}, {"rows_added", "2"},
        {"rows_skipped", "1"},  {"first_key", "2"},
        {"last_key", "3"},      {"erased_at", ""}};
    for (auto field = expected.cbegin(); field != expected.cend(); ++field)
        QCOMPARE(history[0][field.key()], field.value());
    QVERIFY(!history[0]["port"].isEmpty());
    // The times are strings and are compared as text, which matches their order in time only while
    // they share one fixed-width form.
    QVERIFY(history[0]["started"] <= history[0]["ended"] && history[0]["started"].endsWith('Z'));

    w.click("btnClear");
    // Read afresh, so the first run is at index 0 again and the second at index 1.
    history = records();
    QCOMPARE(history[0]["erase_result"], ""); // only the Extract just before the erase
    QCOMPARE(history[1]["erase_result"], "erased");
    const QString erasedAt = history[1]["erased_at"];
    QVERIFY(erasedAt >= history[1]["ended"]);
    // An empty scanner leaves nothing to ask about, so this erase needs no ModalAnswer.
    w.scanner.setResult(20, 0);
    w.scanner.packets.clear();
    w.click("btnClear"); // an erase with no Extract before it changes no record
    QCOMPARE(records()[1]["erased_at"], erasedAt);
}

void TestExtractHistory::aRunThatEndsEarlyRecordsWhatItStored()
{
    WindowUnderTest w;
    // A is stored under key 1, B is refused and ends the run, and C is not stored.
    w.store.refuseBarcode("B");
    holding(w, threeBarcodes());
    ModalAnswer answer([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->accept();
    });
    w.click("btnUpload");
    QCOMPARE(w.store.rows().size(), 1);
    const QList<QHash<QString, QString>> history = records();
    QCOMPARE(history.size(), 1);
    // Three although the run ended at B: this field follows the scanner's count and not the rows
    // stored.
    QCOMPARE(history[0]["barcodes_read"], "3");
    QCOMPARE(history[0]["rows_added"], "1");
    // With a single row added, the first and the last key are the same.
    QCOMPARE(history[0]["first_key"], "1");
    QCOMPARE(history[0]["last_key"], "1");
}

void TestExtractHistory::anUnwritableHistoryLeavesTheRowsStored()
{
    WindowUnderTest w;
    // A downloads table that already exists without the expected columns makes writing the record
    // fail, while the barcode rows can still be stored.
    w.store.exec("CREATE TABLE downloads (id INTEGER PRIMARY KEY, started TEXT)"); // none of its fields
    holding(w, threeBarcodes());
    w.click("btnUpload");
    QCOMPARE(w.store.rows().size(), 3);
    const QStringList log = w.log();
    // Exactly one such line, so the failure is reported once for the run and not once for each
    // barcode.
    QVERIFY2(log.filter("The download history was not written (the barcodes are stored all the same)").size() == 1,
             qPrintable(log.join('\n')));
    // The summary still closes the log, after the message about the history.
    QCOMPARE(log.last(), "    Stored 3 of 3; 0 were already in the table");
    w.click("btnClear"); // nothing on record to note it on, and the erase goes on
    QVERIFY(w.log().contains("Clear Response 0"));
}

QTEST_MAIN(TestExtractHistory)
#include "TestExtractHistory.moc"
