#include "DatasetFixture.h"
#include "ModalAnswer.h"
#include "OutputReaders.h"
#include "dataset/Sql.h"
#include "scanlet/ScanletReports.h"

#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportRunner.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;

namespace
{

QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { scanlet::useScanletReportFolder(); }
    void init();
    void cleanup();
    void opensOnTheFirstPage();
    void navigatesPages();
    void zooms();
    void exportsWhatItShows();
    void exportDialogAddsTheChosenFormat();
    void exportDialogOpensInTheLastFolderUsed();
    void fitsTheScreenWithItsTitleBar();
    void printsPagesToAPrinter();
    void printDialogCanBeCancelled();

  private:
    std::unique_ptr<testsupport::DatasetFixture> m_table;
    QPointer<PreviewWindow> m_preview;
    QAction* action(const char* name) { return m_preview->findChild<QAction*>(name); }
};

void TestPreviewWindow::init()
{
    m_table = std::make_unique<testsupport::DatasetFixture>();
    m_table->reset();
    QList<QStringList> rows;
    for (int i = 0; i < 120; ++i)
        rows.append({QString("%1").arg(i, 12, 10, QChar('0')), i < 60 ? "EAN-13" : "UPC-A", "t"});
    m_table->addRows(rows);
    m_preview = runReport({"barcode report.rpt", "Preview title", Destination::Preview, {}, {}});
    QVERIFY(m_preview);
    QVERIFY(QTest::qWaitForWindowExposed(m_preview));
    // The rows are read once; later changes to the table do not move the pages.
    dataset::execute(m_table->db(), "DELETE FROM output", {}, "test");
}

void TestPreviewWindow::cleanup()
{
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
    QCOMPARE(m_preview->findChild<QSpinBox*>("pageBox")->maximum(), 3);
    const QImage page = m_preview->findChild<QScrollArea*>()->widget()->grab().toImage();
    QVERIFY(page.width() > 300);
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
    action("actionNext")->trigger();
    QCOMPARE(m_preview->currentPage(), 3);
    m_preview->findChild<QSpinBox*>("pageBox")->setValue(2);
    QCOMPARE(m_preview->currentPage(), 2);
    action("actionFirst")->trigger();
    QCOMPARE(m_preview->currentPage(), 1);
    QCOMPARE(view->grab().toImage(), first);
    QTest::keyClick(m_preview, Qt::Key_PageDown);
    QCOMPARE(m_preview->currentPage(), 2);
}

void TestPreviewWindow::zooms()
{
    QWidget* view = m_preview->findChild<QScrollArea*>()->widget();
    const int width = view->width();
    action("actionZoomIn")->trigger();
    QVERIFY(view->width() > width * 1.2);
    action("actionZoomOut")->trigger();
    action("actionZoomOut")->trigger();
    QVERIFY(view->width() < width);
    for (int i = 0; i < 20; ++i)
        action("actionZoomOut")->trigger();
    QCOMPARE(m_preview->zoom(), PreviewWindow::MinZoom);
    QVERIFY(!action("actionZoomOut")->isEnabled());
    action("actionFitWidth")->trigger();
    QVERIFY(view->width() <= m_preview->findChild<QScrollArea*>()->viewport()->width());
    QVERIFY(view->width() > m_preview->findChild<QScrollArea*>()->viewport()->width() / 2);
}

void TestPreviewWindow::exportsWhatItShows()
{
    QTemporaryDir folder;
    m_preview->exportTo(folder.filePath("r.csv"));
    const QByteArray csv = contents(folder.filePath("r.csv"));
    QVERIFY(csv.startsWith("Barcode,Type,Time stamp\r\n000000000000,EAN-13,t\r\n"));
    QCOMPARE(csv.count("\r\n"), 121);
    m_preview->exportTo(folder.filePath("r.xlsx"));
    QCOMPARE(xlsxCells(contents(folder.filePath("r.xlsx"))).value("A121").text, QString("000000000119"));
    m_preview->exportTo(folder.filePath("r.pdf"));
    const QStringList pages = pdfPages(contents(folder.filePath("r.pdf")));
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[2].contains("Total barcodes: 120"));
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
        dialog->selectFile(folder.filePath("chosen"));
        static_cast<QDialog*>(dialog)->accept();
    });
    action("actionExport")->trigger();
    QVERIFY(answer.answered());
    QVERIFY(contents(folder.filePath("chosen.csv")).startsWith("Barcode,Type,Time stamp\r\n"));
}

// It always opened in the working folder, forgetting the one the user had just gone to.
void TestPreviewWindow::exportDialogOpensInTheLastFolderUsed()
{
    QTemporaryDir chosen;
    QStringList openedIn;
    for (int round = 0; round < 2; ++round) {
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            openedIn << QDir(dialog->directory()).canonicalPath();
            dialog->selectFile(chosen.filePath(QString("export%1.pdf").arg(round)));
            static_cast<QDialog*>(dialog)->accept();
        });
        action("actionExport")->trigger();
        QVERIFY(answer.answered());
    }
    QCOMPARE(openedIn.value(1), QDir(chosen.path()).canonicalPath());
    QVERIFY(QFile::exists(chosen.filePath("export1.pdf")));
}

// Sized to the whole screen height, the window's bottom went under the screen's edge, pushed
// down by the title bar.
void TestPreviewWindow::fitsTheScreenWithItsTitleBar()
{
    const QRect available = m_preview->screen()->availableGeometry();
    QVERIFY2(m_preview->height() + 24 <= available.height(), qPrintable(QString::number(m_preview->height())));
    QVERIFY(m_preview->y() >= available.top());
    QVERIFY(m_preview->geometry().bottom() + 24 <= available.bottom());
}

void TestPreviewWindow::printsPagesToAPrinter()
{
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("printed.pdf"));
    printer.setFullPage(true);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    m_preview->printTo(printer);
    const QStringList pages = pdfPages(contents(folder.filePath("printed.pdf")));
    QCOMPARE(pages.size(), 2);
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

QTEST_MAIN(TestPreviewWindow)
#include "TestPreviewWindow.moc"
