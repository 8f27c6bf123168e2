/*
 * Runs the real main window against a virtual scanner and compares three things after each button:
 * the window's log, the rows in the SQLite table and what the scanner still remembers. A Session
 * holds all three; its constructor writes the scanner's memory file, and start() launches the
 * scanner before it builds the window. Until start() has succeeded there is no window, so each
 * test checks it before the first click. Expected rows are worked out by expectedRow() from the
 * same lines the scanner is loaded with. Some tests upload good records and then erase and set the
 * clock, others feed damaged records or damaged answers.
 */
#include "ModalAnswer.h"
#include "RealLibraryWindow.h"
#include "TempBarcodeStore.h"
#include "VirtualScanner.h"
#include "csp2/csp2.h"

#include <QAbstractButton>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace
{

// The virtual scanner's memory: symbology, time stamp, data (one 60 characters long, one with
// a Latin-1 byte, one with a symbology code above 15).
const QStringList kMemory{
    "2 2026-12-01T08:30:00 4006381333931",
    "4 2026-12-01T08:31:05 CODE39-TEXT",
    "65 2026-12-02T23:59:59 " + QString(60, '6'),
    "8 2026-12-03T00:00:01 caf\\xE9",
};

// Codes above 15 share the name of code 15, so the memory line with code 65 is expected under that
// name. The buffer is zeroed and one byte longer than the 39 offered to the library, so the text
// is terminated in any case.
QString symbologyName(int code)
{
    std::array<char, 40> name{};
    csp2SymbologyName(std::min(code, 15), name.data(), 39);
    return QString::fromLatin1(name.data());
}

// The row the tool should store for a memory line.
QStringList expectedRow(const QString& line)
{
    // Everything from the third field on is data, so spaces inside a barcode survive. The four
    // characters \xE9 in the memory line become the single letter é: "8 2026-12-03T00:00:01
    // caf\xE9" gives "café", the name of code 8 and "2026-12-03 00:00:01".
    const QString data = line.section(' ', 2).replace("\\xE9", QChar(0xE9));
    return {data, symbologyName(line.section(' ', 0, 0).toInt()), line.section(' ', 1, 1).replace('T', ' ')};
}

// The real main window on the real scanner library, the virtual scanner as COM1 over its
// pseudo-terminal, and a SQLite barcode table of its own.
struct Session {
    // The order of these members matters. The initialiser of sim calls memoryArgs(), which needs
    // the store's path, and on destruction the window goes first, then the scanner, then the
    // table.
    TempBarcodeStore store;
    VirtualScanner sim;
    std::unique_ptr<RealLibraryWindow> window;

    explicit Session(const QStringList& simArgs, const QStringList& memory = kMemory)
        : sim(memoryArgs(memory) + simArgs)
    {
    }

    QStringList memoryArgs(const QStringList& memory)
    {
        // The file is flushed and closed when this function returns, before start() launches the
        // scanner that reads it.
        QFile file(store.path() + ".memory");
        file.open(QIODevice::WriteOnly);
        file.write(memory.join('\n').toLatin1() + '\n');
        return {"--memory", file.fileName(), "--no-pacing"};
    }

    bool start()
    {
        if (!sim.start())
            return false;
        // The pseudo-terminal's path is known only once the scanner runs, and COM1 has to be
        // mapped to it before the window is made.
        qputenv("SCANLET_COM1", sim.devicePath().toLocal8Bit());
        window = std::make_unique<RealLibraryWindow>();
        return true;
    }

    void click(const char* button)
    {
        QTest::mouseClick(window->form.findChild<QAbstractButton*>(button), Qt::LeftButton);
    }
    QStringList log()
    {
        const QString text = window->form.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
        // Splitting an empty text would give a list with one empty string, and a cleared log would
        // then count as one line.
        return text.isEmpty() ? QStringList{} : text.split('\n');
    }
    void clearLog() { window->form.findChild<QPlainTextEdit*>("Memo1")->clear(); }
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
  private slots:
    void extractEraseAndClock();
    void faultDuringUploadLeavesTable_data();
    void faultDuringUploadLeavesTable();
    void hostileRecordsCanBeReconciled();
};

// One session runs through all the steps, and each builds on the table and the scanner memory the
// previous one left. Moving a step changes the row counts expected after it.
void TestEndToEnd::extractEraseAndClock()
{
    Session s({});
    QVERIFY2(s.start(), qPrintable(s.sim.errorText()));
    s.click("btnOpen");
    QCOMPARE(s.window->form.statusPanel(2), QString("COM1 Open"));
    s.clearLog();

    QList<QStringList> expected;
    for (const QString& line : kMemory)
        expected << expectedRow(line);
    s.click("btnUpload");
    QCOMPARE(s.log(), (QStringList{"Attempting UpLoad", "Upload Response 4", "Device ID =  0  A 1B 2C 3D 4E 5F 60 ",
                                   "Protocol =  1", "System Status =  0", "SW Version = SIM01.00",
                                   "    Stored 4 of 4; 0 were already in the table"}));
    QCOMPARE(s.store.rows(), expected);

    // Uploading the same memory again stores the four barcodes a second time and reports them as
    // already present: repeats are counted, not dropped, so the table now has eight rows.
    s.click("btnUpload");
    QCOMPARE(s.log().last(), QString("    Stored 4 of 4; 4 were already in the table"));
    QCOMPARE(s.store.rows(), expected + expected);

    s.clearLog();
    s.click("btnClear");
    // Before erasing, the window reads the scanner once more. The table already holds these
    // barcodes, so this reading adds no rows.
    QCOMPARE(s.log(), (QStringList{"Reading the scanner to make sure the barcode table holds its barcodes",
                                   "Attempting Clear Cmd", "Clear Response 0"}));
    QCOMPARE(s.store.rows(), expected + expected);
    QVERIFY(s.sim.state().barcodes.isEmpty());
    QCOMPARE(s.sim.state().number("erases"), 1);

    s.clearLog();
    s.click("btnUpload");
    // An emptied scanner answers with 0 barcodes, which is no error, and the table keeps its eight
    // rows. value() yields an empty string if the log is too short, so the test fails instead of
    // crashing.
    QCOMPARE(s.log().value(1), QString("Upload Response 0"));
    QCOMPARE(s.store.rows().size(), 8);

    s.clearLog();
    // Set up before the click, because the click does not return while the modal dialog is open;
    // this callback fills in the time and presses OK.
    ModalAnswer answer([&](QWidget*) {
        s.window->dlgTime.setDate(QDate(2007, 12, 25));
        s.window->dlgTime.setTime(QTime(9, 5, 3));
        QTest::mouseClick(s.window->dlgTime.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    });
    s.click("btnSetTime");
    QVERIFY(answer.answered());
    QCOMPARE(s.log().value(0), QString("Set Time Response 0"));
    const QDateTime simClock = QDateTime::fromString(s.sim.state().value("clock"), Qt::ISODate);
    QVERIFY2(std::abs(simClock.secsTo(QDateTime(QDate(2007, 12, 25), QTime(9, 5, 3)))) <= 1,
             qPrintable(s.sim.state().value("clock")));

    // The log was not cleared after setting the time, so the new answer is its second line. The
    // pattern allows three seconds to pass since 9:05:03.
    s.click("btnGetTime");
    const QString line = s.log().value(1);
    QVERIFY2(QRegularExpression("^Get Time Response 9:05:0[3-6] AM 12/25/07$").match(line).hasMatch(),
             qPrintable(line));
}

// A barcode too long for the window's packet buffer is skipped with a line that names it, so
// the count and the rows add up; one holding a zero byte ends there, as in every output; one
// from a clock gone wrong keeps its row, its stamp marked.
void TestEndToEnd::hostileRecordsCanBeReconciled()
{
    Session s({}, {"2 2026-12-01T08:30:00 " + QString(120, 'L'), "2 2026-12-01T08:31:00 AB\\x00CD",
                   "2 2026-13-00T25:61:62 4006381333931"});
    QVERIFY2(s.start(), qPrintable(s.sim.errorText()));
    s.click("btnOpen");
    s.clearLog();
    s.click("btnUpload");
    const QStringList log = s.log();
    QCOMPARE(log.value(1), QString("Upload Response 3"));
    // Six lines come first, as in a good upload: the attempt, the response and four about the
    // device. The skipped barcode adds one, and the summary makes eight.
    QCOMPARE(log.size(), 8);
    QCOMPARE(log.at(6),
             QString("    Barcode 0 skipped (result -16): barcode packet 0 is 126 bytes, more than max 100"));
    QCOMPARE(log.at(7),
             QString("    Stored 2 of 3; 0 were already in the table; 1 barcode could not be read (see above)"));
    QCOMPARE(s.store.rows(), (QList<QStringList>{{"AB", "EAN-13", "2026-12-01 08:31:00"},
                                                 {"4006381333931", "EAN-13", "invalid 2026-13-00 25:61:62"}}));
}

// The faults hit the upload's answer alone, so the port still opens normally and the failure falls
// in the middle of the extraction.
void TestEndToEnd::faultDuringUploadLeavesTable_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("bad CRC") << "crc:upload";
    QTest::newRow("cut short") << "truncate:upload:30";
    QTest::newRow("refused") << "nak:upload";
    QTest::newRow("junk in the answer") << "garbage:upload:20";
}

void TestEndToEnd::faultDuringUploadLeavesTable()
{
    QFETCH(QString, fault);
    Session s({"--fault", fault});
    QVERIFY2(s.start(), qPrintable(s.sim.errorText()));
    // A row that was there before shows both ways to go wrong: a failed upload may neither add
    // rows nor take this one away.
    s.store.exec("INSERT INTO output VALUES ('kept', 'EAN-13', '2026-01-01 00:00:00')");
    s.click("btnOpen");
    QCOMPARE(s.window->form.statusPanel(2), QString("COM1 Open"));
    s.clearLog();

    s.click("btnUpload");
    const QStringList log = s.log();
    // With three lines there is no room for a "Stored" summary: the attempt, a negative response
    // and its reason are all that is logged.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0], QString("Attempting UpLoad"));
    QVERIFY2(QRegularExpression("^Upload Response -[1-9][0-9]*$").match(log[1]).hasMatch(), qPrintable(log[1]));
    // The library's reason, indented under the response line.
    QVERIFY2(QRegularExpression("^    \\S.{10,}$").match(log[2]).hasMatch(), qPrintable(log[2]));
    QCOMPARE(s.store.rows(), (QList<QStringList>{{"kept", "EAN-13", "2026-01-01 00:00:00"}}));
    // The scanner still has every barcode, so the upload can be repeated after a failure.
    QCOMPARE(s.sim.state().barcodes.size(), kMemory.size());
}

// The window needs a full QApplication, which this macro creates.
QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
