/*
 * Runs Erase all against a real table and checks the question it asks, the order in which rows go,
 * the progress it shows and what remains after a refusal, an error or a kill. A typical case fills
 * the table through the fixture, opens the main window and sets up a ModalAnswer before pressing
 * the button, because the question blocks the caller until it is closed. Results are read from the
 * database as well as from the window's table and grid. The kill case runs the erase in a second
 * process, so that the test itself survives.
 */
#include "BoundGrid.h"
#include "DatasetFixture.h"
#include "ModalAnswer.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "dataset/DatabaseError.h"
#include "dataset/Table.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using testsupport::DatasetFixture;

class TestEraseAll : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void readOnlyTableErrorLeavesTheToolRunning();
    void windowPaintsAndCountsWhileItDeletes();
    void startWithoutTheTableSaysHowToCreateIt();
    void killedInTheMiddleLeavesTheRowsNotYetDeleted();

  private:
    void openForm();

    DatasetFixture m_fixture;
    Desktop m_desktop;
    std::unique_ptr<TMainForm> m_form;
    // Belongs to the window now in m_form; openForm() sets it anew for each window.
    dataset::DBGrid* m_grid = nullptr;
};

void TestEraseAll::init()
{
    m_fixture.reset();
}

void TestEraseAll::cleanup()
{
    // Does nothing for a case that never called openForm().
    m_form.reset();
    m_fixture.closeConnection();
}

void TestEraseAll::openForm()
{
    m_form = std::make_unique<TMainForm>(ScannerLibrary::bind(csp2ProcAddress), m_desktop);
    m_grid = testsupport::boundGrid(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestEraseAll::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rows");
    // An empty table, a single row and many rows; the refusals below need just a few rows to show
    // that none is lost.
    for (int rows : {0, 1, 150})
        QTest::addRow("OK, %d rows", rows) << "OK" << rows;
    for (const char* answer : {"Cancel", "Escape", "close box"})
        QTest::addRow("%s", answer) << answer << 3;
}

void TestEraseAll::answers()
{
    QFETCH(QString, answer);
    QFETCH(int, rows);
    m_fixture.addNumberedRows(rows);
    openForm();
    // Leaves the first record, so that a refusal which wrongly jumped back to the start would show
    // in recNo().
    if (rows > 1)
        m_form->targetOutput->Next();
    const int current = m_form->targetOutput->recNo();

    QString seen;
    // Only records what it sees, for comparison after the click: a failed check in here would
    // leave just the lambda, with the question still open. For anything but a message box the text
    // stays empty and the comparison fails.
    const auto check = [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        seen = QStringList{box->text(), box->windowTitle(), QString::number(box->standardButtons().toInt()),
                           box->defaultButton() == box->button(QMessageBox::Ok) ? "OK default" : "other default",
                           box->icon() == QMessageBox::NoIcon ? "no icon" : "icon"}
                   .join('|');
    };
    std::function<void(QWidget*)> respond = testsupport::clickButton(QMessageBox::Ok);
    if (answer == "Cancel")
        respond = testsupport::clickButton(QMessageBox::Cancel);
    else if (answer == "Escape")
        respond = testsupport::pressEscape;
    else if (answer == "close box")
        respond = testsupport::closeWindow;
    // Must exist before Button3Click(), which does not return while the question is open. The box
    // is examined first, since the response closes it.
    ModalAnswer modalAnswer([&](QWidget* modal) {
        check(modal);
        respond(modal);
    });
    QSignalSpy removed(m_form->targetOutput, &dataset::Table::rowRemoved);
    m_form->Button3Click();
    QVERIFY(modalAnswer.answered());
    QCOMPARE(
        seen,
        QString("Are you sure?|Delete All|%1|OK default|no icon").arg((QMessageBox::Ok | QMessageBox::Cancel).toInt()));

    if (answer != "OK") {
        QCOMPARE(m_fixture.rows().size(), rows);
        QCOMPARE(m_form->targetOutput->recNo(), current);
        QCOMPARE(removed.count(), 0);
        return;
    }
    QVERIFY(m_fixture.rows().isEmpty());
    // The grid may catch up only when events are processed, so this waits, while the database must
    // be empty at once.
    QTRY_COMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(removed.count(), rows);
    // With 150 rows the signals carry 149, 148 and so on down to 0.
    for (int i = 0; i < removed.count(); ++i)
        QCOMPARE(removed.at(i).at(0).toInt(), rows - 1 - i); // from the end, one at a time
}

// The closed question must not stay drawn over the grid: the window paints during the erase,
// busy, and the last panel says how far it has come; the panel is cleared at the end.
void TestEraseAll::windowPaintsAndCountsWhileItDeletes()
{
    // Enough rows for the 1 ms timer below to fire many times during the erase.
    m_fixture.addNumberedRows(20000);
    openForm();
    QStringList shown;
    bool busy = false;
    QTimer look;
    look.setInterval(1);
    // Timers fire only while events are processed, so each sample taken during the erase shows
    // that the window is not frozen.
    connect(&look, &QTimer::timeout, [&] {
        shown << m_form->statusPanel(4);
        const QCursor* cursor = QApplication::overrideCursor();
        busy = busy || (cursor && cursor->shape() == Qt::WaitCursor);
    });
    ModalAnswer confirm([&](QWidget* box) {
        look.start();
        testsupport::clickButton(QMessageBox::Ok)(box);
    });
    m_form->findChild<QPushButton*>("Button3")->click();
    look.stop();
    QVERIFY(m_fixture.rows().isEmpty());
    // Matches counts from 1,000 up, with or without the comma, such as "Deleting 12,500 of
    // 20,000". Smaller counts are passed over; one match is enough.
    const QStringList deleting = shown.filter(QRegularExpression("^Deleting \\d{1,2},?\\d{3} of 20,000$"));
    QVERIFY2(!deleting.isEmpty(), qPrintable(shown.join(" | ")));
    QVERIFY(busy);
    QCOMPARE(m_form->statusPanel(4), QString());
    QVERIFY(!QApplication::overrideCursor());
}

void TestEraseAll::readOnlyTableErrorLeavesTheToolRunning()
{
    m_fixture.addNumberedRows(3);
    // Permissions are checked when a file is opened, so a connection left open could still write.
    m_fixture.closeConnection();
    QFile::setPermissions(m_fixture.tablePath(), QFile::ReadOwner);
    openForm();
    ModalAnswer confirm(testsupport::clickButton(QMessageBox::Ok));
    try {
        // Called directly, not through a click, so that the exception reaches this catch without
        // crossing Qt's signal delivery.
        m_form->Button3Click();
        QFAIL("erased a read-only table");
    } catch (const dataset::DatabaseError& error) {
        QVERIFY2(QString(error.what()).contains("read-only"), error.what());
    }
    // The table must still be usable after the error, with all three rows in both table and grid.
    m_form->targetOutput->First();
    QCOMPARE(m_form->targetOutput->recordCount(), 3);
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QFile::setPermissions(m_fixture.tablePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestEraseAll::startWithoutTheTableSaysHowToCreateIt()
{
    m_fixture.closeConnection();
    QVERIFY(QFile::remove(m_fixture.tablePath()));
    try {
        // The constructor itself must throw, so no half-working window is left.
        TMainForm form(ScannerLibrary::bind(csp2ProcAddress), m_desktop);
        QFAIL("the main window opened without its table");
    } catch (const dataset::DatabaseError& error) {
        const QString message = error.what();
        QVERIFY2(message.contains(m_fixture.tablePath()) && message.contains("scanlet-db init"), error.what());
    }
}

void TestEraseAll::killedInTheMiddleLeavesTheRowsNotYetDeleted()
{
    constexpr int rows = 40000;
    m_fixture.addNumberedRows(rows);
    // Taken before the erase starts, as the reference for what is left.
    const QList<QStringList> original = m_fixture.rows();

    QProcess victim;
    victim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    victim.start(ERASE_ALL_VICTIM, {});
    QVERIFY(victim.waitForStarted());
    // Kill it once it has deleted some rows, well before the end.
    QDeadlineTimer deadline(20000);
    int left = rows;
    // Stops at the first deletion seen. The count comes over a separate connection, which sees
    // only committed rows, so the erase has to commit as it goes.
    while (left == rows && !deadline.hasExpired() && victim.state() == QProcess::Running) {
        QTest::qWait(2);
        QSqlQuery count = dataset::execute(m_fixture.db(), "SELECT COUNT(*) FROM output", {}, "count");
        // A count that gives no row is taken as nothing deleted yet, and the loop goes on.
        left = count.next() ? count.value(0).toInt() : rows;
    }
    victim.kill();
    QVERIFY(victim.waitForFinished());
    // A victim that ended by itself before the kill proves nothing about an interrupted erase, so
    // that fails the test.
    QVERIFY2(victim.exitStatus() == QProcess::CrashExit, "Erase all finished before it could be killed");
    m_fixture.closeConnection();

    QSqlQuery check = dataset::execute(m_fixture.db(), "PRAGMA integrity_check", {}, "check");
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QString("ok"));
    const QList<QStringList> remaining = m_fixture.rows();
    QVERIFY2(remaining.size() > 0 && remaining.size() < rows, qPrintable(QString::number(remaining.size())));
    // Rows are deleted from the end, so the rest must be an unbroken start of the original: if
    // 39,000 remain, they are its first 39,000, in order and unchanged.
    QCOMPARE(remaining, original.mid(0, remaining.size()));
}

// Real windows are shown here, so this needs the full QApplication.
QTEST_MAIN(TestEraseAll)
#include "TestEraseAll.moc"
