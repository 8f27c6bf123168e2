// The Find Barcodes window's Download: the rows one download added, with the other filters, in
// the report's selection too; hidden while the table has no history.
#include "FindWindowDriver.h"
#include "WindowUnderTest.h"

#include "browse/TFindBarcodes.h"
#include "dataset/QueryGrid.h"
#include "scanlet/DownloadHistory.h"

#include <QComboBox>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Drives the Find Barcodes window over a real SQLite store and checks what its download choice
// does to the rows shown. Qt Test runs init and cleanup around each test, so a test never meets
// another's rows. A test fills the store first, through download() when it needs a history, then
// opens the window, changes combo boxes and polls until the list matches. The history goes in over
// a second connection, as another program would write it. The expected key numbers follow from the
// order of the download() calls.
class TestFindDownloadRows : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void withoutAHistoryThereIsNoChoice();
    void aDownloadNarrowsTheOtherFilters();
    void aDownloadRecordedWhileOpenIsOffered();

  private:
    // Adds the rows as one download would, and its record with their keys.
    void download(const QString& started, const QString& program, const QString& port, const QList<QStringList>& rows);
    std::unique_ptr<WindowUnderTest> m_w;
};

void TestFindDownloadRows::init()
{
    m_w = std::make_unique<WindowUnderTest>();
}

void TestFindDownloadRows::cleanup()
{
    // Connections are registered by name for the whole process, so the name is freed for the next
    // test. Removing a name that was never added, as after the test without a history, does
    // nothing.
    m_w.reset();
    QSqlDatabase::removeDatabase("history-writer");
}

void TestFindDownloadRows::download(const QString& started, const QString& program, const QString& port,
                                    const QList<QStringList>& rows)
{
    QSqlDatabase db = QSqlDatabase::contains("history-writer") ? QSqlDatabase::database("history-writer")
                                                               : QSqlDatabase::addDatabase("QSQLITE", "history-writer");
    db.setDatabaseName(m_w->store.path());
    // A failing QVERIFY returns from this helper only: the calling test is marked as failed but
    // runs on.
    QVERIFY(db.open());
    scanlet::createHistoryTable(db);
    // The key must be worked out before the inserts. An empty table gives 1; after two rows it
    // gives 3, so three new rows take keys 3, 4 and 5.
    QSqlQuery next = m_w->store.exec("SELECT COALESCE(MAX(rowid), 0) + 1 FROM output");
    next.next();
    const qint64 firstKey = next.value(0).toLongLong();
    // Ends the SELECT, whose open read could otherwise hold up the other connection's write.
    next.finish();
    for (const QStringList& row : rows)
        m_w->store.exec(QString("INSERT INTO output VALUES ('%1', '%2', '2026-12-18 10:00:00')").arg(row[0], row[1]));
    QSqlQuery insert(db);
    QVERIFY(insert.prepare("INSERT INTO downloads (started, program, port, barcodes_read, rows_added, rows_skipped, "
                           "first_key, last_key) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"));
    // The order must match the column list above, where rows_skipped is the literal 0. A download
    // without rows has no key range, so both keys are NULL.
    for (const QVariant& value : QVariantList{started, program, port, rows.size(), rows.size(),
                                              rows.isEmpty() ? QVariant() : QVariant(firstKey),
                                              rows.isEmpty() ? QVariant() : QVariant(firstKey + rows.size() - 1)})
        insert.addBindValue(value);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
}

void TestFindDownloadRows::withoutAHistoryThereIsNoChoice()
{
    // Inserted directly, because download() would create the history table.
    m_w->store.exec("INSERT INTO output VALUES ('123', 'EAN-8', '2026-12-18 10:00:00')");
    TFindBarcodes* window = findwindow::open(m_w->form);
    auto* choice = window->findChild<QComboBox*>("cbDownload");
    QVERIFY(choice);
    QCOMPARE(choice->accessibleName(), "Download");
    // isVisibleTo asks whether the box would show with its window, so the answer does not depend
    // on the window being on screen.
    QVERIFY(!choice->isVisibleTo(window));
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), QStringList{"123"}, 5000);
    QCOMPARE(window->selectionFormula(), "");
}

void TestFindDownloadRows::aDownloadNarrowsTheOtherFilters()
{
    download("2026-12-17T09:00:00Z", "scanlet-cli download", "COM1", {{"111", "EAN-8"}, {"222", "Code 128"}});
    download("2026-12-18T09:00:00Z", "scanlet-cli watch", "COM2",
             {{"333", "Code 128"}, {"444", "EAN-8"}, {"555", "Code 128"}});
    download("2026-12-19T09:00:00Z", "scanlet-cli watch", "COM2", {}); // added nothing: not offered
    TFindBarcodes* window = findwindow::open(m_w->form);
    auto* choice = window->findChild<QComboBox*>("cbDownload");
    QVERIFY(choice->isVisibleTo(window));
    // "All rows" and the two downloads that added something, the newest first.
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(0), "All rows");
    QVERIFY2(choice->itemText(1).endsWith(", scanlet-cli watch, COM2, 3 rows added"), qPrintable(choice->itemText(1)));
    QVERIFY2(choice->itemText(2).endsWith(", scanlet-cli download, COM1, 2 rows added"),
             qPrintable(choice->itemText(2)));
    choice->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), (QStringList{"333", "444", "555"}), 5000);
    auto* types = window->findChild<QComboBox*>("cbType");
    // The type list may fill later than the rows. Selecting a text that a fixed list does not hold
    // yet would change nothing.
    QTRY_COMPARE_WITH_TIMEOUT(types->count(), 3, 5000);
    types->setCurrentText("Code 128");
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), (QStringList{"333", "555"}), 5000);
    // 111 and 222 took keys 1 and 2, so the second download spans 3 to 5. 444 lies in that range
    // too, and the type condition drops it.
    QCOMPARE(window->selectionFormula(), "{Barcode type} = 'Code 128' and keys(3, 5)");
    // Three line ends are the header and two rows. 222 is also Code 128, so its absence shows that
    // the export keeps to the download.
    const QByteArray text = findwindow::exportedCsv(window);
    QVERIFY2(text.contains("333") && text.contains("555") && !text.contains("222") && text.count('\n') == 3,
             text.constData());
    // Lifting the download filter leaves the type filter in force: 222 comes back, while 111 and
    // 444 stay out as EAN-8.
    choice->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), (QStringList{"222", "333", "555"}), 5000);
}

void TestFindDownloadRows::aDownloadRecordedWhileOpenIsOffered()
{
    download("2026-12-17T09:00:00Z", "scanlet-cli download", "COM1", {{"111", "EAN-8"}});
    TFindBarcodes* window = findwindow::open(m_w->form);
    auto* choice = window->findChild<QComboBox*>("cbDownload");
    choice->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), QStringList{"111"}, 5000);
    download("2026-12-18T09:00:00Z", "scanlet-cli watch", "COM3", {{"222", "EAN-8"}});
    // Nothing here tells the open window about the new record; it has to notice by itself within
    // the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(choice->count(), 3, 5000);
    QCOMPARE(choice->currentIndex(), 2); // still the download shown, now below the newer one
    QTRY_COMPARE_WITH_TIMEOUT(findwindow::shownNumbers(window), QStringList{"111"}, 5000);
    QVERIFY(choice->itemText(1).endsWith(", scanlet-cli watch, COM3, 1 row added"));
}

QTEST_MAIN(TestFindDownloadRows)
#include "TestFindDownloadRows.moc"
