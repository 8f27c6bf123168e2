#include "reportengine/PreviewWindow.h"

#include "PageView.h"
#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/ReportSnapshot.h"
#include "ui_PreviewWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace reportengine
{
namespace
{

constexpr double ZoomStep = 1.25;
// Room for the window manager's title bar and frame, which come on top of the window's size.
constexpr int FrameAllowance = 48;

// The folder the export dialog opens in: the user's documents at first (the working folder of a
// program started from a desktop menu is no place a person looks), then the last one chosen.
QString& lastExportFolder()
{
    static QString folder;
    return folder;
}

const QStringList& exportFilters()
{
    static const QStringList filters{QStringLiteral("PDF document (*.pdf)"), QStringLiteral("CSV table (*.csv)"),
                                     QStringLiteral("Excel workbook (*.xlsx)")};
    return filters;
}

// A slot has no caller to catch what it throws, and nothing may escape through the event loop.
template <typename Action> void showingFailure(QWidget* window, Action action)
{
    try {
        action();
    } catch (const std::exception& e) {
        QMessageBox::critical(window, window->windowTitle(), QString::fromUtf8(e.what()));
    }
}

} // namespace

PreviewWindow::PreviewWindow(PreparedReport report, std::unique_ptr<ReportSnapshot> snapshot, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_ui(std::make_unique<Ui::PreviewWindow>()),
      m_context(std::move(report.context)), m_selection(std::move(report.selection)), m_indexing(new QTimer(this))
{
    m_ui->setupUi(this);
    m_ui->scrollArea->setBackgroundRole(QPalette::Dark);

    m_reports = new QMenu(this);
    auto* reportButton = new QToolButton(this);
    reportButton->setObjectName(QStringLiteral("reportButton"));
    reportButton->setText(QStringLiteral("Report"));
    reportButton->setToolTip(QStringLiteral("Show another report: any definition of the report folders"));
    reportButton->setMenu(m_reports);
    reportButton->setPopupMode(QToolButton::InstantPopup);
    m_ui->toolBar->insertWidget(m_ui->actionFirst, reportButton);
    m_ui->toolBar->insertSeparator(m_ui->actionFirst);
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setKeyboardTracking(false);
    m_ui->toolBar->insertWidget(m_ui->actionNext, m_pageBox);
    m_pageCountLabel = new QLabel(this);
    m_ui->toolBar->insertWidget(m_ui->actionNext, m_pageCountLabel);

    connect(m_ui->actionFirst, &QAction::triggered, this, [this] { setCurrentPage(1); });
    connect(m_ui->actionPrevious, &QAction::triggered, this, [this] { setCurrentPage(m_page - 1); });
    connect(m_ui->actionNext, &QAction::triggered, this, [this] { setCurrentPage(m_page + 1); });
    connect(m_ui->actionLast, &QAction::triggered, this, [this] { setCurrentPage(pageCount()); });
    connect(m_pageBox, &QSpinBox::valueChanged, this, &PreviewWindow::setCurrentPage);
    connect(m_ui->actionZoomIn, &QAction::triggered, this, [this] { setZoom(m_zoom * ZoomStep); });
    connect(m_ui->actionZoomOut, &QAction::triggered, this, [this] { setZoom(m_zoom / ZoomStep); });
    connect(m_ui->actionFitWidth, &QAction::triggered, this, &PreviewWindow::fitWidth);
    connect(m_ui->actionPrint, &QAction::triggered, this, &PreviewWindow::print);
    connect(m_ui->actionExport, &QAction::triggered, this, &PreviewWindow::exportWithDialog);
    connect(m_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    m_ui->actionClose->setShortcuts({m_ui->actionClose->shortcut(), QKeySequence(Qt::Key_Escape)});
    connect(m_reports, &QMenu::aboutToShow, this, &PreviewWindow::listDefinitions);
    connect(m_indexing, &QTimer::timeout, this, &PreviewWindow::indexSome);
    showSnapshot(std::move(snapshot));
    fitPageOnScreen();
    updateControls();
}

// A new view over the snapshot, from the first page.
void PreviewWindow::showSnapshot(std::unique_ptr<ReportSnapshot> snapshot)
{
    setWindowTitle(m_context.title + QStringLiteral(" – Preview"));
    m_view = new PageView(m_context, *snapshot);
    m_ui->scrollArea->setWidget(m_view); // deletes the view of the snapshot before
    m_snapshot = std::move(snapshot);
    m_indexing->start();
    m_page = 1;
    const QSignalBlocker blocker(m_pageBox);
    m_pageBox->setRange(1, pageCount());
    m_pageCountLabel->setText(QStringLiteral(" of %1 ").arg(pageCount()));
}

// Each definition of the folders by its title, the one shown checked; read afresh each time,
// so a definition saved meanwhile is there.
void PreviewWindow::listDefinitions()
{
    m_reports->clear();
    for (const QString& path : availableDefinitions()) {
        const QString fileName = QFileInfo(path).fileName();
        QString title = QFileInfo(path).completeBaseName();
        try {
            const ReportDefinition definition = loadDefinition(path);
            if (!definition.title.isEmpty())
                title = definition.title;
        } catch (const std::exception&) {
            // Listed by its name; choosing it shows what is wrong with it.
        }
        QAction* report = m_reports->addAction(title);
        report->setToolTip(fileName);
        report->setCheckable(true);
        report->setChecked(fileName == m_context.definition.name);
        connect(report, &QAction::triggered, this,
                [this, path] { showingFailure(this, [&] { showDefinition(path); }); });
    }
    m_reports->setToolTipsVisible(true);
}

void PreviewWindow::showDefinition(const QString& path)
{
    ReportRequest request;
    request.definition = path;
    PreparedReport report = prepareReport(request);
    report.selection = m_selection;
    auto snapshot = std::make_unique<ReportSnapshot>(report.context.definition, report.selection);
    snapshot->groups(); // counted now, so a failure leaves the report shown before
    m_context = std::move(report.context);
    showSnapshot(std::move(snapshot));
    updateControls();
}

// Opens with a whole page in view, header to page number, as large as the screen allows with
// the title bar on the screen too.
void PreviewWindow::fitPageOnScreen()
{
    const QSize paper = m_view->paperPixels(1.0);
    const QRect available = screen()->availableGeometry();
    const QRect screenArea = available.adjusted(0, 0, 0, -FrameAllowance);
    // Both tool bars on one row when the screen is wide enough, else the commands on a row of
    // their own: none of them may hide behind an extension button, whatever the font's width.
    const int barsWidth = m_ui->toolBar->sizeHint().width() + m_ui->commandBar->sizeHint().width() + 16;
    const bool oneRow = barsWidth <= screenArea.width();
    if (oneRow == toolBarBreak(m_ui->commandBar)) {
        if (oneRow)
            removeToolBarBreak(m_ui->commandBar);
        else
            insertToolBarBreak(m_ui->commandBar);
    }
    const int bars = m_ui->toolBar->sizeHint().height() + (oneRow ? 0 : m_ui->commandBar->sizeHint().height());
    const int chrome = bars + 64;
    m_zoom = std::clamp(double(screenArea.height() - chrome) / std::max(1, paper.height()), MinZoom, 1.0);
    const int scrollBar = m_ui->scrollArea->verticalScrollBar()->sizeHint().width();
    const int barsOnTheirRows =
        oneRow ? barsWidth : std::max(m_ui->toolBar->sizeHint().width(), m_ui->commandBar->sizeHint().width()) + 8;
    const int wanted = std::max(int(paper.width() * m_zoom) + 40 + scrollBar, barsOnTheirRows);
    resize(std::min(screenArea.width(), wanted), std::min(screenArea.height(), int(paper.height() * m_zoom) + chrome));
    move(available.left() + (available.width() - width()) / 2,
         available.top() + std::max(0, (available.height() - FrameAllowance - height()) / 2));
}

PreviewWindow::~PreviewWindow() = default;

int PreviewWindow::pageCount() const
{
    return m_view->pageCount();
}

void PreviewWindow::setCurrentPage(int page)
{
    m_page = std::clamp(page, 1, pageCount());
    updateControls();
}

void PreviewWindow::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    updateControls();
}

void PreviewWindow::fitWidth()
{
    const int wanted =
        m_ui->scrollArea->viewport()->width() - 24 - m_ui->scrollArea->verticalScrollBar()->sizeHint().width();
    setZoom(m_zoom * wanted / std::max(1, m_view->paperPixels(m_zoom).width()));
}

void PreviewWindow::updateControls()
{
    m_view->showPage(m_page, m_zoom);
    const QSignalBlocker blocker(m_pageBox);
    m_pageBox->setValue(m_page);
    m_ui->actionFirst->setEnabled(m_page > 1);
    m_ui->actionPrevious->setEnabled(m_page > 1);
    m_ui->actionNext->setEnabled(m_page < pageCount());
    m_ui->actionLast->setEnabled(m_page < pageCount());
    m_ui->actionZoomIn->setEnabled(m_zoom < MaxZoom);
    m_ui->actionZoomOut->setEnabled(m_zoom > MinZoom);
}

// One slice of the pass that records where the rows stand, so that a page far on reads at once.
void PreviewWindow::indexSome()
{
    try {
        if (!m_snapshot->indexMore())
            m_indexing->stop();
    } catch (const std::exception&) {
        m_indexing->stop(); // the page that needs the rows says what failed
    }
}

void PreviewWindow::exportTo(const QString& fileName)
{
    const std::unique_ptr<RowSource> rows = m_snapshot->everyRow();
    writeFile(*rows, m_context, fileName);
    emit exported(QFileInfo(fileName).absoluteFilePath());
}

void PreviewWindow::printTo(QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        refuseOntoTable(m_context.definition, printer.outputFileName());
    const std::unique_ptr<RowSource> rows = m_snapshot->everyRow();
    const bool range = printer.printRange() == QPrinter::PageRange;
    paintReport(*rows, m_context, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

void PreviewWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_context.title);
    if (m_context.definition.layout == Layout::Labels)
        printer.setPageSize(paperOf(m_context.definition));
    printer.setFromTo(1, pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    showingFailure(this, [&] { printTo(printer); });
}

void PreviewWindow::exportWithDialog()
{
    const QStringList& filters = exportFilters();
    QString filter = filters[int(m_context.definition.exportFormat)];
    const QString base = m_context.definition.exportFile.isEmpty() ? m_context.title : m_context.definition.exportFile;
    QString folder = lastExportFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export report"),
                                     QDir(folder).filePath(QFileInfo(base).fileName()), filters.join(";;"), &filter);
    if (fileName.isEmpty())
        return;
    lastExportFolder() = QFileInfo(fileName).absolutePath();
    if (!formatForFile(fileName))
        fileName += '.' + formatName(ExportFormat(filters.indexOf(filter) < 0 ? 0 : filters.indexOf(filter)));
    showingFailure(this, [&] { exportTo(fileName); });
}

} // namespace reportengine
