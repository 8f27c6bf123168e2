// A shared table's PostgreSQL server restarted under a running extraction: the next post
// connects again, once, says so in the window's log, and every barcode is stored exactly once.
// A server that stays down fails every post with a clear message, and the first post after it
// is back connects again. The restarts are of the suite's own server (scripts/with-postgres.sh).
#include "DatasetFixture.h"
#include "RecordingDesktop.h"
#include "RecordingScanner.h"

#include "app/TMainForm.h"
#include "dataset/DatabaseError.h"
#include "dataset/QueryModel.h"
#include "dataset/RowAppender.h"
#include "scanlet/BarcodeTable.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <memory>

using testsupport::DatasetFixture;

namespace
{

// Restarts, stops or starts the test server and waits until it is done.
bool server(const QString& action)
{
    return QProcess::execute("bash", {qEnvironmentVariable("SCANLET_SOURCE_DIR") + "/scripts/with-postgres.sh",
                                      "--control", action}) == 0;
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aRestartUnderAnExtractionLosesAndDoublesNothing();
    void aServerThatStaysDownFailsClearlyUntilItIsBack();
    void anAppenderConnectsAgain();
    void aSearchConnectsAgain();

  private:
    void openWindow(int barcodes);
    QStringList log() const { return m_form->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n'); }
    QStringList reconnections() const { return log().filter("Connected again"); }
    QStringList stored() const
    {
        QStringList numbers;
        for (const QStringList& row : m_fixture.rows())
            numbers << row.at(0);
        return numbers;
    }

    DatasetFixture m_fixture;
    RecordingScanner m_scanner;
    RecordingDesktop m_desktop;
    std::unique_ptr<TMainForm> m_form;
};

void TestReconnect::initTestCase()
{
    SKIP_WITHOUT_BACKEND();
}

void TestReconnect::init()
{
    m_fixture.reset();
    m_fixture.closeConnection();
}

void TestReconnect::cleanup()
{
    m_form.reset();
    m_scanner.onCall = {};
    server("start"); // in case a case left it stopped; a running server stays as it is
    m_fixture.closeConnection();
}

void TestReconnect::openWindow(int barcodes)
{
    m_form = std::make_unique<TMainForm>(m_scanner.library(), m_desktop);
    m_scanner.queueResult(17, 0);
    QTest::mouseClick(m_form->findChild<QAbstractButton*>("btnOpen"), Qt::LeftButton);
    m_scanner.deviceId = {0x12, 0x34};
    m_scanner.softwareVersion = {'V', '1', 0};
    m_scanner.packets.clear();
    for (int i = 0; i < barcodes; ++i)
        m_scanner.packets.push_back(RecordingScanner::packet(2, "400638133393" + std::to_string(i)));
    m_scanner.setResult(20, barcodes);
}

void TestReconnect::aRestartUnderAnExtractionLosesAndDoublesNothing()
{
    openWindow(6);
    bool restarted = false;
    m_scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 9 && call.args.at(0) == 3 && !restarted)
            restarted = server("restart");
    };
    m_form->btnUploadClick();
    QVERIFY(restarted);
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected << "400638133393" + QString::number(i);
    QCOMPARE(stored(), expected);
    const QStringList said = reconnections();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith("    Connected again to the table output") && said.first().contains("\"scanlet\""),
             qPrintable(said.first()));
    QCOMPARE(log().filter("Upload Response").size(), 1);
}

void TestReconnect::aServerThatStaysDownFailsClearlyUntilItIsBack()
{
    openWindow(2);
    QVERIFY(server("stop"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            m_form->btnUploadClick();
            QFAIL("stored rows with the server down");
        } catch (const dataset::DatabaseError& error) {
            QVERIFY2(QString(error.what()).contains("Cannot connect to the database of the alias \"scanlet\""),
                     error.what());
        }
    }
    QVERIFY(reconnections().isEmpty());
    QVERIFY(server("start"));
    m_form->btnUploadClick();
    QCOMPARE(stored(), (QStringList{"4006381333930", "4006381333931"}));
    QCOMPARE(reconnections().size(), 1);
}

void TestReconnect::anAppenderConnectsAgain()
{
    dataset::RowAppender appender(scanlet::aliasName, scanlet::tableFile);
    QStringList notes;
    appender.onReconnected([&](const QString& note) { notes << note; });
    const QStringList fields = scanlet::barcodeFields();
    QCOMPARE(appender.append(fields, {{"1", "EAN-13", "t"}}, dataset::RowAppender::Duplicates::Keep).added, 1);
    QVERIFY(server("restart"));
    QCOMPARE(appender.append(fields, {{"2", "EAN-13", "t"}}, dataset::RowAppender::Duplicates::Keep).added, 1);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(stored(), (QStringList{"1", "2"}));
}

// The browse window's model: its own connection and those of its threads connect again, and
// the matches come as before.
void TestReconnect::aSearchConnectsAgain()
{
    m_fixture.addNumberedRows(3);
    m_fixture.closeConnection();
    dataset::QueryModel model(scanlet::aliasName, scanlet::tableFile);
    QStringList notes;
    connect(&model, &dataset::QueryModel::reconnected, [&](const QString& note) { notes << note; });
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown() && model.rowCount() == 3, 5000);
    QVERIFY(server("restart"));
    dataset::RowQuery query;
    query.tests << dataset::FieldTest{scanlet::barcodeNumberField, dataset::FieldTest::Kind::Contains, "2"};
    model.setQuery(query);
    QTRY_VERIFY_WITH_TIMEOUT(model.countKnown() && model.rowCount() == 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(model.data(model.index(0, 0)).toString(), "code2", 5000);
    model.refreshIfChanged(); // this thread's connection, found lost, connects again and says so
    QCOMPARE(notes.size(), 1);
}

QTEST_MAIN(TestReconnect)
#include "TestReconnect.moc"
