#include "reportengine/PreviewWindow.h"

#include "PageView.h"
#include "reportengine/Exporters.h"
#include "ui_PreviewWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <exception>

namespace reportengine
{
namespace
{

constexpr double ZoomStep = 1.25;
// Room for the window manager's title bar and frame, which come on top of the window's size.
constexpr int FrameAllowance = 48;

// The folder the export dialog opens in: the working folder at first, then the last one chosen.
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

PreviewWindow::PreviewWindow(ReportContext context, std::vector<Row> rows, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_ui(std::make_unique<Ui::PreviewWindow>()), m_context(std::move(context)),
      m_rows(std::move(rows))
{
    m_ui->setupUi(this);
    setWindowTitle(m_context.title + QStringLiteral(" – Preview"));

    std::vector<Line> lines;
    lines.reserve(m_rows.size() + 16);
    LineBuilder builder(m_context.definition);
    const auto keep = [&lines](const Line& line) { lines.push_back(line); };
    for (const Row& row : m_rows)
        builder.add(row, keep);
    builder.finish(keep);

    m_view = new PageView(m_context, std::move(lines));
    m_ui->scrollArea->setWidget(m_view);
    m_ui->scrollArea->setBackgroundRole(QPalette::Dark);

    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setRange(1, pageCount());
    m_pageBox->setKeyboardTracking(false);
    m_ui->toolBar->insertWidget(m_ui->actionNext, m_pageBox);
    m_ui->toolBar->insertWidget(m_ui->actionNext, new QLabel(QStringLiteral(" of %1 ").arg(pageCount()), this));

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
    fitPageOnScreen();
    updateControls();
}

// Opens with a whole page in view, header to page number, as large as the screen allows with
// the title bar on the screen too.
void PreviewWindow::fitPageOnScreen()
{
    const QSize paper = m_view->paperPixels(1.0);
    const QRect available = screen()->availableGeometry();
    const QRect screenArea = available.adjusted(0, 0, 0, -FrameAllowance);
    const int chrome = m_ui->toolBar->sizeHint().height() + 64;
    m_zoom = std::clamp(double(screenArea.height() - chrome) / std::max(1, paper.height()), MinZoom, 1.0);
    const int scrollBar = m_ui->scrollArea->verticalScrollBar()->sizeHint().width();
    resize(std::min(screenArea.width(), int(paper.width() * m_zoom) + 40 + scrollBar),
           std::min(screenArea.height(), int(paper.height() * m_zoom) + chrome));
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

void PreviewWindow::exportTo(const QString& fileName)
{
    MemoryRows rows(m_rows);
    writeFile(rows, m_context, fileName);
}

void PreviewWindow::printTo(QPrinter& printer)
{
    MemoryRows rows(m_rows);
    const bool range = printer.printRange() == QPrinter::PageRange;
    paintReport(rows, m_context, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

void PreviewWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_context.title);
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
    const QString folder = lastExportFolder().isEmpty() ? QDir::currentPath() : lastExportFolder();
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
