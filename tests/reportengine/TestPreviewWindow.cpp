/*
 * Drives the preview window as a user does, through its actions, its Report menu, its page box and
 * its modal dialogs, and checks the result in exported files, printed PDFs and grabs of the page.
 * Before each test, init() fills a table with 120 rows, opens the preview on it and then empties
 * the table, so whatever the window shows or exports afterwards comes from the rows it holds.
 * Choosing another report reads the table again, which is why tests that switch add rows of their
 * own first. An action that opens a modal dialog returns only when the dialog closes, so its
 * ModalAnswer must exist before the action is triggered.
 */
#include "DatasetFixture.h"
#include "ModalAnswer.h"
#include "OutputReaders.h"
#include "dataset/Sql.h"
#include "scanlet/Catalogue.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportRunner.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace reportengine;

namespace
{

// Appends the EAN-13 check digit. The digits count alternately 1 and 3 times from the left, and
// the check digit fills the sum up to a multiple of ten. For 400638133393 the sum is 20 + 3 * 23 =
// 89, so the digit is 1. The outer % 10 turns a 10 into 0 when the sum is a multiple of ten
// already.
QString eanWithCheckDigit(const QString& twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelveDigits[i].digitValue() * (i % 2 ? 3 : 1);
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}

// As a user types the name: QFileDialog::selectFile leaves the name alone while its line edit
// has the focus, which it may or may not have yet when the answer comes.
void chooseFile(QFileDialog* dialog, const QString& path)
{
    // focusWidget() is null when no child of the dialog has been given the focus.
    if (QWidget* focused = dialog->focusWidget())
        focused->clearFocus();
    dialog->selectFile(path);
}

// A file that cannot be opened gives empty contents, so a missing export fails in the caller's
// comparison.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The Report menu's entries, as the user sees them when it opens.
QList<QAction*> reportActions(PreviewWindow& preview)
{
    // The menu is never really opened, so its aboutToShow signal is sent by hand. Each call does
    // so again, and a definition saved since the last call can appear in the list.
    QMenu* menu = preview.findChild<QToolButton*>("reportButton")->menu();
    emit menu->aboutToShow();
    return menu->actions();
}

QStringList reportTitles(PreviewWindow& preview)
{
    QStringList titles;
    for (const QAction* report : reportActions(preview))
        titles.append(report->text());
    return titles;
}

// Returns the first checked entry, or an empty text when none is checked, which no comparison with
// a title matches.
QString checkedReport(PreviewWindow& preview)
{
    for (const QAction* report : reportActions(preview))
        if (report->isChecked())
            return report->text();
    return {};
}

// True means only that the menu has such an entry, not that the report changed: a definition that
// does not read returns true as well and leaves the old report in place.
bool chooseReport(PreviewWindow& preview, const QString& title)
{
    for (QAction* report : reportActions(preview))
        if (report->text() == title) {
            // The handler runs inside trigger(), including any message box it opens. Returning
            // directly afterwards means the loop does not go on over entries that the switch may
            // have touched.
            report->trigger();
            return true;
        }
    return false;
}

// Pages first..last as a printer prints them, into a PDF.
QByteArray printed(PreviewWindow& preview, int first, int last)
{
    // The folder and the PDF in it are deleted on return, so the bytes are read into the result
    // before that.
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("printed.pdf"));
    // With the full page, the origin is the corner of the paper and not that of the printer's
    // margins.
    printer.setFullPage(true);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(first, last);
    preview.printTo(printer);
    return contents(folder.filePath("printed.pdf"));
}

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT
  private slots:
    // Runs once, before the first init() opens a report by its file name.
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void init();
    void cleanup();
    void opensOnTheFirstPage();
    void navigatesPages();
    void zooms();
    void exportsWhatItShows();
    void exportDialogStartsInTheDocumentsFolder();
    void exportDialogAddsTheChosenFormat();
    void exportDialogOpensInTheLastFolderUsed();
    void fitsTheScreenWithItsTitleBar();
    void printsPagesToAPrinter();
    void printDialogCanBeCancelled();
    void switchesToTheCountAndTheLabels();
    void switchesToTheStockVarianceKeepingTheSelection();
    void aBrokenDefinitionKeepsTheReportShown();

  private:
    std::unique_ptr<testsupport::DatasetFixture> m_table;
    // A QPointer becomes null when its window is deleted. A test may therefore delete the preview
    // itself and open another, and cleanup() deletes whichever is left, or nothing.
    QPointer<PreviewWindow> m_preview;
    // Gives null for an unknown object name; the tests use the result unchecked, so a renamed
    // action ends in a crash here, not in a failed comparison.
    QAction* action(const char* name) { return m_preview->findChild<QAction*>(name); }
};

void TestPreviewWindow::init()
{
    m_table = std::make_unique<testsupport::DatasetFixture>();
    m_table->reset();
    QList<QStringList> rows;
    // The barcodes run from 000000000000 to 000000000119, padded to 12 digits. The first 60 are
    // EAN-13 and the rest UPC-A, which gives the report its two groups.
    for (int i = 0; i < 120; ++i)
        rows.append({QString("%1").arg(i, 12, 10, QChar('0')), i < 60 ? "EAN-13" : "UPC-A", "t"});
    m_table->addRows(rows);
    m_preview = runReport({"barcode report.rpt", "Preview title", Destination::Preview, {}, {}});
    QVERIFY(m_preview);
    // Grabs, key presses and the window's geometry mean little until the window is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_preview));
    // The rows are read once; later changes to the table do not move the pages.
    dataset::execute(m_table->db(), "DELETE FROM output", {}, "test");
}

void TestPreviewWindow::cleanup()
{
    // The window goes first, while the table it was opened on still exists.
    delete m_preview;
    m_table.reset();
}

void TestPreviewWindow::opensOnTheFirstPage()
{
    // 120 rows, 2 groups with a header and a count each, and the total: 125 lines, 53 a page.
    QCOMPARE(m_preview->pageCount(), 3);
    QCOMPARE(m_preview->currentPage(), 1);
    QVERIFY(!action("actionPrevious")->isEnabled());
    QVERIFY(action("actionNext")->isEnabled());
    // The page box must know the same number of pages as the report: 125 lines at 53 a page fill
    // two pages and leave 19 lines for a third.
    QCOMPARE(m_preview->findChild<QSpinBox*>("pageBox")->maximum(), 3);
    const QImage page = m_preview->findChild<QScrollArea*>()->widget()->grab().toImage();
    QVERIFY(page.width() > 300);
    // A point at the top centre of the page, above the text, must be white paper and not the
    // window's background.
    QCOMPARE(page.pixelColor(page.width() / 2, 20), QColor(Qt::white));
}

void TestPreviewWindow::navigatesPages()
{
    QWidget* view = m_preview->findChild<QScrollArea*>()->widget();
    const QImage first = view->grab().toImage();
    action("actionNext")->trigger();
    QCOMPARE(m_preview->currentPage(), 2);
    QVERIFY(view->grab().toImage() != first);
    action("actionLast")->trigger();
    QCOMPARE(m_preview->currentPage(), 3);
    QVERIFY(!action("actionNext")->isEnabled());
    // Triggering a disabled action does nothing, so the preview must stay on page 3.
    action("actionNext")->trigger();
    QCOMPARE(m_preview->currentPage(), 3);
    m_preview->findChild<QSpinBox*>("pageBox")->setValue(2);
    QCOMPARE(m_preview->currentPage(), 2);
    action("actionFirst")->trigger();
    QCOMPARE(m_preview->currentPage(), 1);
    // Coming back to page 1 must give the same picture, pixel for pixel, as at the start.
    QCOMPARE(view->grab().toImage(), first);
    QTest::keyClick(m_preview, Qt::Key_PageDown);
    QCOMPARE(m_preview->currentPage(), 2);
}

void TestPreviewWindow::zooms()
{
    QWidget* view = m_preview->findChild<QScrollArea*>()->widget();
    const int width = view->width();
    action("actionZoomIn")->trigger();
    // The view has its new width as soon as trigger() returns; one step in must widen it by more
    // than a fifth.
    QVERIFY(view->width() > width * 1.2);
    action("actionZoomOut")->trigger();
    // One step out undoes the step in, and the second goes below the width at the start.
    action("actionZoomOut")->trigger();
    QVERIFY(view->width() < width);
    // Twenty steps are more than enough to reach the smallest zoom, where the value must stop and
    // the action switch itself off.
    for (int i = 0; i < 20; ++i)
        action("actionZoomOut")->trigger();
    QCOMPARE(m_preview->zoom(), PreviewWindow::MinZoom);
    QVERIFY(!action("actionZoomOut")->isEnabled());
    action("actionFitWidth")->trigger();
    QVERIFY(view->width() <= m_preview->findChild<QScrollArea*>()->viewport()->width());
    // Fitting must also enlarge a page that was at the smallest zoom; the upper limit alone would
    // accept a page left tiny.
    QVERIFY(view->width() > m_preview->findChild<QScrollArea*>()->viewport()->width() / 2);
}

void TestPreviewWindow::exportsWhatItShows()
{
    QTemporaryDir folder;
    m_preview->exportTo(folder.filePath("r.csv"));
    const QByteArray csv = contents(folder.filePath("r.csv"));
    QVERIFY(csv.startsWith("Barcode,Type,Time stamp\r\n000000000000,EAN-13,t\r\n"));
    // One heading and 120 rows make 121 line ends, so the CSV has neither group lines nor the
    // total that the PDF shows.
    QCOMPARE(csv.count("\r\n"), 121);
    m_preview->exportTo(folder.filePath("r.xlsx"));
    // Row 1 holds the headings, so barcode number 119, the 120th, stands in A121.
    QCOMPARE(xlsxCells(contents(folder.filePath("r.xlsx"))).value("A121").text, QString("000000000119"));
    m_preview->exportTo(folder.filePath("r.pdf"));
    const QStringList pages = pdfPages(contents(folder.filePath("r.pdf")));
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[2].contains("Total barcodes: 120"));
    // A folder that does not exist is an error for the caller and is not created.
    QVERIFY_THROWS_EXCEPTION(ReportError, m_preview->exportTo(folder.filePath("no/such/folder/r.csv")));
}

void TestPreviewWindow::exportDialogAddsTheChosenFormat()
{
    QTemporaryDir folder;
    ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        // The report's default format comes first; a name without extension gets the filter's.
        QCOMPARE(dialog->selectedNameFilter(), QString("PDF document (*.pdf)"));
        dialog->selectNameFilter("CSV table (*.csv)");
        chooseFile(dialog, folder.filePath("chosen"));
        // accept() is protected in QFileDialog but public in QDialog. The call through the base
        // class is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    action("actionExport")->trigger();
    QVERIFY(answer.answered());
    QVERIFY(contents(folder.filePath("chosen.csv")).startsWith("Barcode,Type,Time stamp\r\n"));
}

// It opened in the process's working folder, which a program started from the desktop menu
// has as the home folder, or somewhere no person looks.
void TestPreviewWindow::exportDialogStartsInTheDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder, as on a bare test machine, the dialog is expected to start in
    // the home folder.
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath();
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The working folder is moved to an empty one, so a dialog that still started there could not
    // pass by chance.
    QDir::setCurrent(elsewhere.path());
    QString openedIn;
    ModalAnswer answer([&](QWidget* modal) {
        // Canonical paths are compared because a folder may be reached through a symbolic link.
        openedIn = QDir(qobject_cast<QFileDialog*>(modal)->directory()).canonicalPath();
        modal->close();
    });
    action("actionExport")->trigger();
    // Restored before the checks: a failing one returns at once and would leave later tests in a
    // folder that has been deleted.
    QDir::setCurrent(before);
    QVERIFY(answer.answered());
    QCOMPARE(openedIn, QDir(documents).canonicalPath());
}

// It always opened in the working folder, forgetting the one the user had just gone to.
void TestPreviewWindow::exportDialogOpensInTheLastFolderUsed()
{
    QTemporaryDir chosen;
    QStringList openedIn;
    // The first round only makes the chosen folder the last one used, and where it opens is not
    // checked. The second round must open there.
    for (int round = 0; round < 2; ++round) {
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            openedIn << QDir(dialog->directory()).canonicalPath();
            chooseFile(dialog, chosen.filePath(QString("export%1.pdf").arg(round)));
            static_cast<QDialog*>(dialog)->accept();
        });
        action("actionExport")->trigger();
        QVERIFY(answer.answered());
    }
    // value(1) gives an empty text if the second dialog never came, where an index would run past
    // the end of the list.
    QCOMPARE(openedIn.value(1), QDir(chosen.path()).canonicalPath());
    QVERIFY(QFile::exists(chosen.filePath("export1.pdf")));
}

// Sized to the whole screen height, the window's bottom went under the screen's edge, pushed
// down by the title bar.
void TestPreviewWindow::fitsTheScreenWithItsTitleBar()
{
    const QRect available = m_preview->screen()->availableGeometry();
    // height() and geometry() leave out the window's frame, hence the 24 pixels added here and
    // below; y() includes the frame.
    QVERIFY2(m_preview->height() + 24 <= available.height(), qPrintable(QString::number(m_preview->height())));
    QVERIFY(m_preview->y() >= available.top());
    QVERIFY(m_preview->geometry().bottom() + 24 <= available.bottom());
}

void TestPreviewWindow::printsPagesToAPrinter()
{
    const QStringList pages = pdfPages(printed(*m_preview, 2, 3));
    QCOMPARE(pages.size(), 2);
    // The printed pages keep their numbers from the whole report, so the first sheet says 2 of 3
    // and not 1 of 2.
    QVERIFY(pages[0].contains("Page 2 of 3"));
    QVERIFY(pages[1].contains("Page 3 of 3"));
}

void TestPreviewWindow::printDialogCanBeCancelled()
{
    ModalAnswer answer([](QWidget* modal) { modal->close(); });
    action("actionPrint")->trigger();
    QVERIFY(answer.answered());
    QVERIFY(m_preview->isVisible());
}

void TestPreviewWindow::switchesToTheCountAndTheLabels()
{
    const QStringList titles = reportTitles(*m_preview);
    for (const char* title : {"Barcode Report", "Barcode Count", "Barcode Labels", "Barcode Export Report", "Barcodes"})
        QVERIFY2(titles.contains(title), qPrintable(titles.join(", ")));
    QCOMPARE(checkedReport(*m_preview), QString("Barcode Report"));
    // The Report button widens the tool bars; no command hides behind an extension button.
    auto* commandBar = m_preview->findChild<QToolBar*>("commandBar");
    for (const char* name : {"actionPrint", "actionExport", "actionClose"})
        QVERIFY2(commandBar->widgetForAction(action(name))->isVisible(), name);

    // zbar reports a symbol seen twice on a page once, so every barcode differs.
    QList<QStringList> rows;
    QStringList expected;
    // init() has emptied the table, so these are its only rows: 30 barcodes, each scanned twice.
    // Their numbers rise with i, which keeps the expected list sorted.
    for (int i = 0; i < 30; ++i) {
        const QString ean = eanWithCheckDigit(QString("40063813%1").arg(i, 4, 10, QChar('0')));
        rows.append({ean, "EAN-13", "t1"});
        rows.append({ean, "EAN-13", "t2"});
        expected.append("EAN-13:" + ean);
    }
    m_table->addRows(rows);
    QVERIFY(chooseReport(*m_preview, "Barcode Count"));
    QCOMPARE(m_preview->windowTitle(), QString("Barcode Count – Preview"));
    QCOMPARE(checkedReport(*m_preview), QString("Barcode Count"));
    QCOMPARE(m_preview->pageCount(), 1);
    QTemporaryDir folder;
    m_preview->exportTo(folder.filePath("count.xlsx"));

    const auto cells = xlsxCells(contents(folder.filePath("count.xlsx")));
    // mid(7) cuts off "EAN-13:", the prefix that only zbar's output has.
    QCOMPARE(cells.value("A2").text, expected.first().mid(7));
    QCOMPARE(cells.value("D2").text, QString("2"));
    // An empty type means that the count is stored as a number, with which a spreadsheet can
    // calculate.
    QVERIFY(cells.value("D2").type.isEmpty());
    QCOMPARE(cells.value("A31").text, expected.last().mid(7));

    QVERIFY(chooseReport(*m_preview, "Barcode Labels"));
    QCOMPARE(checkedReport(*m_preview), QString("Barcode Labels"));
    QCOMPARE(m_preview->pageCount(), 3);
    QCOMPARE(m_preview->currentPage(), 1);
    // The preview draws the symbols: a page of bars is darker than one of text.
    const QImage page = m_preview->findChild<QScrollArea*>()->widget()->grab().toImage();
    // Every second pixel in both directions is looked at, one in four, so dark * 4 estimates all
    // dark pixels. They must cover more than a twentieth of the page: at 800 by 1000 pixels, more
    // than 10000 of the 200000 samples.
    qint64 dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(dark * 4 > qint64(page.width()) * page.height() / 20, qPrintable(QString::number(dark)));
    // And so does printing.
    QStringList symbols = decodedSymbols(printed(*m_preview, 2, 2));
    // zbar's order on the page is not the report's, so the symbols are sorted before comparing.
    // Page 2 must hold the 13th to the 24th of the 30 barcodes, which is mid(12, 12).
    symbols.removeDuplicates();
    symbols.sort();
    QCOMPARE(symbols, expected.mid(12, 12));
}

// A definition saved in the working folder while the preview is open is listed, and one that
// does not read is refused with its fault, the report shown staying.
// The variance is one of the Report list's definitions; the preview's selection (one stock-take)
// carries over to it.
void TestPreviewWindow::switchesToTheStockVarianceKeepingTheSelection()
{
    // The preview from init() is not the one needed here; cleanup() will delete the one that
    // replaces it.
    delete m_preview;
    m_table->addRows({{"4006381333931", "EAN-13", "2026-12-17 10:00:00"},
                      {"4006381333931", "EAN-13", "2026-12-18 09:00:00"},
                      {"96385074", "EAN-8", "2026-12-18 09:01:00"}});
    scanlet::createCatalogue(m_table->db());
    dataset::execute(
        m_table->db(),
        "INSERT INTO catalogue (\"Barcode number\", \"Name\", \"Expected\") VALUES ('4006381333931', 'Tea', 5)", {},
        "add an item");
    // The selection drops the first scan of 4006381333931, made on the 17th, and keeps the one on
    // the 18th. Counted is then 1 and the difference 1 - 5 = -4; if the switch lost the selection,
    // they would be 2 and -3.
    m_preview = runReport({"barcode count.rpt", "t", Destination::Preview, "{Timestamp} >= '2026-12-18'", {}});
    QVERIFY(m_preview);
    QVERIFY(chooseReport(*m_preview, "Stock Variance"));
    QCOMPARE(m_preview->windowTitle(), QString("Stock Variance – Preview"));
    QTemporaryDir folder;
    m_preview->exportTo(folder.filePath("variance.csv"));
    // The uncatalogued barcode has a line of its own but stays out of the totals, which count 1
    // and not 2.
    QCOMPARE(QString::fromUtf8(contents(folder.filePath("variance.csv"))),
             QString("Section,Barcode,Name,Location,Expected,Counted,Difference,Value,Check\r\n"
                     "Catalogue items,4006381333931,Tea,,5,1,-4,,ok\r\n"
                     "\"Counted, not in the catalogue\",96385074,not in the catalogue,,,1,,,ok\r\n"
                     "Totals,,Total,,5,1,-4,,\r\n"));
}

void TestPreviewWindow::aBrokenDefinitionKeepsTheReportShown()
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    // Runs on every way out, failed checks included. As it is declared after the folder, it is
    // destroyed first, so the working folder is left before it is deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QPointer<PreviewWindow> preview = runReport({"barcode count.rpt", {}, Destination::Preview, {}, {}});
    QVERIFY(!reportTitles(*preview).contains("broken"));
    QFile broken(folder.filePath("broken.rpt"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The JSON breaks off before the title's value, so the menu can list the definition only under
    // its file name.
    broken.write("{\"title\": ");
    broken.close();
    QVERIFY(reportTitles(*preview).contains("broken"));
    QString shown;
    ModalAnswer answer([&](QWidget* modal) {
        shown = qobject_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    QVERIFY(chooseReport(*preview, "broken"));
    QVERIFY(answer.answered());
    QVERIFY2(shown.contains("\"broken.rpt\" is not valid: JSON error"), qPrintable(shown));
    QCOMPARE(preview->windowTitle(), QString("Barcode Count – Preview"));
    QCOMPARE(checkedReport(*preview), QString("Barcode Count"));
    // A QPointer does not own its window, and cleanup() knows only the one in m_preview, so this
    // second preview is deleted here.
    delete preview;
}

// The windows, dialogs and grabs need a full QApplication, which this macro sets up before the
// tests run.
QTEST_MAIN(TestPreviewWindow)
#include "TestPreviewWindow.moc"
