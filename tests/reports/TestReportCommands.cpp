/*
 * Checks that the main form's report commands drive the report control with the same five property
 * writes in a fixed order, and what the user sees when one is refused. A recording backend takes
 * the engine's place in CrystalReport1 and shares its list of writes with the test, which compares
 * it with the expected list. init() builds a new window and installs a recorder before each test.
 * The two realControl tests build the window once more without a recorder, so the control's own
 * backend runs there.
 */
#include "DatasetFixture.h"
#include "WindowUnderTest.h"

#include "reportengine/PreviewWindow.h"
#include "reports/TCrystalReport.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace
{

// The defaulted comparison also compares which type the value holds, so a uint32 0 and an int16 0
// count as different writes.
struct Write {
    std::int32_t dispId;
    TCrystalReport::Value value;
    bool operator==(const Write&) const = default;
};
using Writes = std::vector<Write>;

// Records every write; refuses the one numbered failAt (1-based) as the engine would.
class RecordingBackend final : public TCrystalReport::Backend
{
  public:
    // With failAt left at 0 no write is refused, because the list holds at least one entry when
    // its size is tested.
    RecordingBackend(std::shared_ptr<Writes> writes, int failAt = 0) : m_writes(std::move(writes)), m_failAt(failAt) {}
    void setPropertyByDispId(std::int32_t dispId, const TCrystalReport::Value& value) override
    {
        // Recorded before the refusal is decided, so the refused write is in the list too: failAt
        // 3 leaves three entries, not two.
        m_writes->push_back({dispId, value});
        if (int(m_writes->size()) == m_failAt)
            throw std::runtime_error("The engine refused this write.");
    }

  private:
    // Shared with the test, because the control owns the backend and the test must still read the
    // writes afterwards.
    std::shared_ptr<Writes> m_writes;
    int m_failAt;
};

using Handler = void (TMainForm::*)();

// File name and title are all that differs between the commands. The integer types must match
// those the form sends, as the comparison takes the held type into account.
Writes expectedWrites(const std::u16string& fileName, const std::u16string& title)
{
    return {{3, fileName}, {111, title}, {24, std::uint32_t{0}}, {13, std::u16string()}, {17, std::int16_t{1}}};
}

// Builds the text for failure messages. The last branch takes whatever is neither text nor uint32
// as int16, and std::get throws if it is not, so a further value type needs a branch of its own.
QString describe(const Writes& writes)
{
    QStringList parts;
    for (const Write& w : writes) {
        QString value;
        if (const auto* text = std::get_if<std::u16string>(&w.value))
            value = "text \"" + QString::fromStdU16String(*text) + '"';
        else if (const auto* u = std::get_if<std::uint32_t>(&w.value))
            value = QString("uint32 %1").arg(*u);
        else
            value = QString("int16 %1").arg(std::get<std::int16_t>(w.value));
        parts.append(QString("%1=%2").arg(w.dispId).arg(value));
    }
    return parts.join(", ");
}

// Answers every message box that opens while it lives, keeping their texts.
class ErrorBoxes
{
  public:
    // A modal box holds up the code that opened it, so the test cannot answer it in its next
    // statement. The timer keeps firing inside the box's own event loop and answers it from there.
    ErrorBoxes()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            // An accepted box is hidden, so the visibility test keeps its text from being taken a
            // second time.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                texts.append(box->text());
                box->accept();
            }
        });
        m_poll.start();
    }
    QStringList texts;

  private:
    // Declared after texts and so destroyed before it: no tick can append to a list that is gone.
    QTimer m_poll;
};

} // namespace

// Lets the member function pointer travel through the test data columns; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Handler)

class TestReportCommands : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void eachCommandMakesItsFiveWrites_data();
    void eachCommandMakesItsFiveWrites();
    void buttonAndMenuItemWriteTheSame_data();
    void buttonAndMenuItemWriteTheSame();
    void laterCommandOverwritesEveryValue();
    void refusedWriteEndsTheCommand_data();
    void refusedWriteEndsTheCommand();
    void refusedWriteShowsOneErrorBox_data();
    void refusedWriteShowsOneErrorBox();
    void realControlOpensThePreview();
    void realControlRefusalCarriesTheEngineText();

  private:
    TMainForm& form() { return m_window->form; }
    Writes run(Handler handler);
    // Starts a new list with a new backend, so writes made through an earlier one cannot mix with
    // those that follow. The default refuses nothing.
    void record(int failAt = 0)
    {
        m_writes = std::make_shared<Writes>();
        form().CrystalReport1->setBackend(std::make_unique<RecordingBackend>(m_writes, failAt));
    }

    // Declared before the window, so the fixture outlives it when the members are destroyed.
    testsupport::DatasetFixture m_table;
    std::unique_ptr<WindowUnderTest> m_window;
    std::shared_ptr<Writes> m_writes;
};

void TestReportCommands::init()
{
    m_table.reset();
    m_window.reset();
    m_window = std::make_unique<WindowUnderTest>();
    QVERIFY(form().CrystalReport1);
    QCOMPARE(form().CrystalReport1->parent(), &form());
    record();
}

void TestReportCommands::cleanup()
{
    m_window.reset();
}

// Calls the handler directly, with no click or event loop between, so an exception reaches the
// caller. The result is a copy, which a later run cannot change.
Writes TestReportCommands::run(Handler handler)
{
    m_writes->clear();
    (form().*handler)();
    return *m_writes;
}

void TestReportCommands::eachCommandMakesItsFiveWrites_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("Button1Click") << &TMainForm::Button1Click << "barcode export.rpt"
                                  << "Barcode Export Report";
    QTest::newRow("ExportBarcodes1Click") << &TMainForm::ExportBarcodes1Click << "barcode export.rpt"
                                          << "Barcode Export Report";
    QTest::newRow("Button2Click") << &TMainForm::Button2Click << "barcode report.rpt"
                                  << "Barcode Report";
    QTest::newRow("BarcodeReport1Click") << &TMainForm::BarcodeReport1Click << "barcode report.rpt"
                                         << "Barcode Report";
    QTest::newRow("ExportBarcodesONLY1Click") << &TMainForm::ExportBarcodesONLY1Click << "barcode only export.rpt"
                                              << "Barcodes";
}

void TestReportCommands::eachCommandMakesItsFiveWrites()
{
    QFETCH(Handler, handler);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    // No port is open and the table is empty: neither is tested.
    const Writes writes = run(handler);
    const Writes expected = expectedWrites(fileName.toStdU16String(), title.toStdU16String());
    QVERIFY2(writes == expected, qPrintable(describe(writes) + "\nexpected " + describe(expected)));
    QVERIFY(m_window->log().isEmpty());
}

void TestReportCommands::buttonAndMenuItemWriteTheSame_data()
{
    QTest::addColumn<Handler>("button");
    QTest::addColumn<Handler>("menuItem");
    QTest::newRow("export") << &TMainForm::Button1Click << &TMainForm::ExportBarcodes1Click;
    QTest::newRow("report") << &TMainForm::Button2Click << &TMainForm::BarcodeReport1Click;
}

void TestReportCommands::buttonAndMenuItemWriteTheSame()
{
    QFETCH(Handler, button);
    QFETCH(Handler, menuItem);
    const Writes fromButton = run(button);
    // Without the size check, two commands that wrote nothing would pass as equal.
    QCOMPARE(fromButton.size(), size_t(5));
    QVERIFY(run(menuItem) == fromButton);
}

void TestReportCommands::laterCommandOverwritesEveryValue()
{
    // Called directly because run() would clear the first command's writes. The list must hold ten
    // entries: the second command sends all five values again, even those equal to the first
    // command's.
    form().BarcodeReport1Click();
    form().ExportBarcodesONLY1Click();
    Writes expected = expectedWrites(u"barcode report.rpt", u"Barcode Report");
    const Writes second = expectedWrites(u"barcode only export.rpt", u"Barcodes");
    expected.insert(expected.end(), second.begin(), second.end());
    QVERIFY2(*m_writes == expected, qPrintable(describe(*m_writes)));
}

void TestReportCommands::refusedWriteEndsTheCommand_data()
{
    QTest::addColumn<int>("failAt");
    QTest::newRow("first write") << 1;
    QTest::newRow("third write") << 3;
    QTest::newRow("the run") << 5;
}

void TestReportCommands::refusedWriteEndsTheCommand()
{
    QFETCH(int, failAt);
    record(failAt);
    try {
        form().Button2Click();
        QFAIL("the refused write did not end the command");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("The engine refused this write."));
    }
    Writes made = expectedWrites(u"barcode report.rpt", u"Barcode Report");
    // With failAt 3 the writes to 3, 111 and 24 remain, and those to 13 and 17 must not have been
    // made.
    made.resize(size_t(failAt));
    QVERIFY2(*m_writes == made, qPrintable(describe(*m_writes)));

    // The next command starts again from the first write.
    record();
    QVERIFY(run(&TMainForm::ExportBarcodesONLY1Click) == expectedWrites(u"barcode only export.rpt", u"Barcodes"));
}

void TestReportCommands::refusedWriteShowsOneErrorBox_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Barcode Report button") << "Button2";
    QTest::newRow("Export Barcode Information menu item") << "ExportBarcodes1";
}

void TestReportCommands::refusedWriteShowsOneErrorBox()
{
    QFETCH(QString, control);
    record(1);
    {
        // Has to exist before the command starts, since the box is answered while the command is
        // still running. The block ends its polling before the next command.
        ErrorBoxes boxes;
        // A name that belongs to no action is taken for a button and clicked.
        if (auto* item = form().findChild<QAction*>(control))
            item->trigger();
        else
            m_window->click(qPrintable(control));
        QCOMPARE(boxes.texts, QStringList{"The engine refused this write."});
    }
    QCOMPARE(m_writes->size(), size_t(1));
    QVERIFY(m_window->log().isEmpty());

    // The window goes on working, and the next command makes all five writes.
    record();
    m_window->click("Button1");
    QVERIFY(*m_writes == expectedWrites(u"barcode export.rpt", u"Barcode Export Report"));
}

void TestReportCommands::realControlOpensThePreview()
{
    m_table.addRows({{"0012345678905", "EAN-13", "t"}});
    // Drops the old window first; the assignment alone would build the new one while the old one
    // still lived. The rebuilt control has no recorder.
    m_window.reset();
    m_window = std::make_unique<WindowUnderTest>();
    form().BarcodeReport1Click();
    auto* preview = form().findChild<reportengine::PreviewWindow*>();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->windowTitle(), QString::fromUtf8("Barcode Report – Preview"));
    QCOMPARE(preview->pageCount(), 1);

    // A finished export says in the log where it went; Escape closes the preview.
    QTemporaryDir folder;
    preview->exportTo(folder.filePath("report.pdf"));
    const QStringList log = m_window->log();
    // value() gives an empty string when the log is empty, so the comparison fails instead of
    // reading out of range.
    QCOMPARE(log.value(log.size() - 1), "Exported the report to " + folder.filePath("report.pdf"));
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QTest::keyClick(preview, Qt::Key_Escape);
    QTRY_VERIFY(!preview->isVisible());
}

void TestReportCommands::realControlRefusalCarriesTheEngineText()
{
    // A definition in the working directory comes before the program's own.
    QTemporaryDir folder;
    QFile broken(folder.filePath("barcode only export.rpt"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Well-formed JSON, but with a number under columns.
    broken.write("{\"columns\": 1}");
    broken.close();
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    m_window.reset();
    m_window = std::make_unique<WindowUnderTest>();
    ErrorBoxes boxes;
    form().findChild<QAction*>("ExportBarcodesONLY1")->trigger();
    // The working directory belongs to the whole process. It is put back before the checks,
    // because a failed check returns at once and would leave later tests in a deleted folder.
    QDir::setCurrent(before);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith("The report definition \"barcode only export.rpt\" is not valid"),
             qPrintable(boxes.texts[0]));
    QVERIFY(!form().findChild<reportengine::PreviewWindow*>());
}

// The tests show widgets, so they need the QApplication this macro creates.
QTEST_MAIN(TestReportCommands)
#include "TestReportCommands.moc"
