#include "BarcodeTable.h"

#include "app/Desktop.h"
#include "app/TMainForm.h"
#include "reports/TCrystalReport.h"
#include "reportengine/PreviewWindow.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct Write {
    std::int32_t dispId;
    TCrystalReport::Value value;
    bool operator==(const Write&) const = default;
};
using Writes = std::vector<Write>;

// Records every write; refuses the one numbered failAt (1-based) with the engine's kind of error.
class RecordingBackend final : public TCrystalReport::Backend {
public:
    RecordingBackend(std::shared_ptr<Writes> writes, int failAt = 0) : m_writes(std::move(writes)), m_failAt(failAt) {}
    void setPropertyByDispId(std::int32_t dispId, const TCrystalReport::Value& value) override
    {
        m_writes->push_back({dispId, value});
        if (int(m_writes->size()) == m_failAt)
            throw std::runtime_error("The engine refused this write.");
    }

private:
    std::shared_ptr<Writes> m_writes;
    int m_failAt;
};

using Handler = void (TMainForm::*)();

Writes expectedWrites(const char16_t* fileName, const char16_t* title)
{
    return {{3, std::u16string(fileName)},
            {111, std::u16string(title)},
            {24, std::uint32_t{0}},
            {13, std::u16string()},
            {17, std::int16_t{1}}};
}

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

}  // namespace

Q_DECLARE_METATYPE(Handler)

class TestReportCommands : public QObject {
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
    void realControlOpensThePreview();
    void realControlRefusalCarriesTheEngineText();

private:
    Writes run(Handler handler);

    Desktop m_desktop;
    std::unique_ptr<TMainForm> m_form;
    std::shared_ptr<Writes> m_writes;
};

void TestReportCommands::init()
{
    m_form = std::make_unique<TMainForm>(ScannerLibrary::bind(csp2ProcAddress), m_desktop);
    m_writes = std::make_shared<Writes>();
    QVERIFY(m_form->CrystalReport1);
    QCOMPARE(m_form->CrystalReport1->parent(), m_form.get());
    m_form->CrystalReport1->setBackend(std::make_unique<RecordingBackend>(m_writes));
}

void TestReportCommands::cleanup()
{
    m_form.reset();
}

Writes TestReportCommands::run(Handler handler)
{
    m_writes->clear();
    (m_form.get()->*handler)();
    return *m_writes;
}

void TestReportCommands::eachCommandMakesItsFiveWrites_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("Button1Click") << &TMainForm::Button1Click << "barcode export.rpt" << "Barcode Export Report";
    QTest::newRow("ExportBarcodes1Click") << &TMainForm::ExportBarcodes1Click << "barcode export.rpt"
                                          << "Barcode Export Report";
    QTest::newRow("Button2Click") << &TMainForm::Button2Click << "barcode report.rpt" << "Barcode Report";
    QTest::newRow("BarcodeReport1Click") << &TMainForm::BarcodeReport1Click << "barcode report.rpt" << "Barcode Report";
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
    const Writes expected = expectedWrites(fileName.toStdU16String().c_str(), title.toStdU16String().c_str());
    QVERIFY2(writes == expected, qPrintable(describe(writes) + "\nexpected " + describe(expected)));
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
    QCOMPARE(fromButton.size(), size_t(5));
    QVERIFY(run(menuItem) == fromButton);
}

void TestReportCommands::laterCommandOverwritesEveryValue()
{
    m_form->BarcodeReport1Click();
    m_form->ExportBarcodesONLY1Click();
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
    m_form->CrystalReport1->setBackend(std::make_unique<RecordingBackend>(m_writes, failAt));
    try {
        m_form->Button2Click();
        QFAIL("the refused write did not end the command");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("The engine refused this write."));
    }
    QCOMPARE(int(m_writes->size()), failAt);
    Writes made = expectedWrites(u"barcode report.rpt", u"Barcode Report");
    made.resize(size_t(failAt));
    QVERIFY(*m_writes == made);

    // The next command starts again from the first write.
    m_form->CrystalReport1->setBackend(std::make_unique<RecordingBackend>(m_writes));
    QVERIFY(run(&TMainForm::ExportBarcodesONLY1Click) == expectedWrites(u"barcode only export.rpt", u"Barcodes"));
}

void TestReportCommands::realControlOpensThePreview()
{
    BarcodeTable table;
    table.insert({{"0012345678905", "EAN-13", "t"}});
    m_form = std::make_unique<TMainForm>(ScannerLibrary::bind(csp2ProcAddress), m_desktop);
    m_form->BarcodeReport1Click();
    reportengine::PreviewWindow* preview = m_form->findChild<reportengine::PreviewWindow*>();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->windowTitle(), QString::fromUtf8("Barcode Report – Preview"));
    QCOMPARE(preview->pageCount(), 1);
}

void TestReportCommands::realControlRefusalCarriesTheEngineText()
{
    BarcodeTable table;
    table.exec("DROP TABLE output");
    m_form = std::make_unique<TMainForm>(ScannerLibrary::bind(csp2ProcAddress), m_desktop);
    try {
        m_form->ExportBarcodesONLY1Click();
        QFAIL("the report ran without its table");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString(e.what()).contains("\"barcode only export.rpt\" cannot read the table"), e.what());
    }
    QVERIFY(!m_form->findChild<reportengine::PreviewWindow*>());
}

QTEST_MAIN(TestReportCommands)
#include "TestReportCommands.moc"
