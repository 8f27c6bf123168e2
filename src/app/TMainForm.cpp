#include "app/TMainForm.h"

#include "app/ApplicationTitle.h"
#include "app/CommandGuard.h"
#include "app/Desktop.h"
#include "ui_TMainForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

namespace
{
constexpr int kClientWidth = 677;
constexpr int kClientHeight = 435; // below the menu, status bar included
constexpr int kStatusBarHeight = 19;
// One width for each entry of m_panels: buildStatusBar indexes both arrays with the same counter,
// so they must change together.
constexpr std::array<int, 5> kPanelWidths{100, 100, 100, 170, 50};
constexpr int kLineMonitorIntervalMs = 1000;
} // namespace

TMainForm::TMainForm(const ScannerLibrary& scanner, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TMainForm>()), m_scanner(scanner), m_desktop(desktop),
      m_command(std::make_unique<CommandGuard>())
{
    Q_INIT_RESOURCE(logo);
    m_ui->setupUi(this);
    setWindowTitle(QString::fromLatin1(kScanletTitle));
    fitLabelsToText();
    buildStatusBar();
    m_ui->cbPortID->setCompleter(nullptr);
    setFixedSize(kClientWidth, m_ui->MainMenu1->sizeHint().height() + kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    openStore();
    createReportControl();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName("Timer1");
    m_timer1->setInterval(kLineMonitorIntervalMs);
    m_timer1->start();

    buildDuplicatesChoice();
    bindHandlers();
    bindKeyboard();
    guardCommands();
    FormCreate();
    if (!m_startupNote.isEmpty())
        logLine(m_startupNote);
}

TMainForm::~TMainForm()
{
    // The library holds a bare pointer to this form, so the hook is withdrawn before the form
    // goes. The entry may be null, hence the test.
    if (m_scanner.setProgressHook)
        m_scanner.setProgressHook(nullptr, nullptr);
}

// Everything a command could be started from again while one runs.
void TMainForm::guardCommands()
{
    QList<QWidget*> controls{m_ui->MainMenu1, m_ui->cbPortID, m_ui->DBNavigator1};
    // Only direct children are collected. Buttons nested in another widget are disabled along with
    // it, if that widget is in the list.
    for (QPushButton* button : m_ui->centralwidget->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        controls << button;
    m_command->setControls(controls);
    // Runs as the outermost command ends, so a byte count does not stay on show after its
    // download.
    m_command->setOnEnd([this] { setStatusPanel(kProgressPanel, QString()); });
    if (m_scanner.setProgressHook)
        m_scanner.setProgressHook(&TMainForm::scannerProgress, this);
}

void TMainForm::scannerProgress(void* form, int32_t bytesReceived)
{
    auto* self = static_cast<TMainForm*>(form);
    // An upload counts in barcodes, where the library can tell them; other answers are a few bytes.
    const int32_t barcodes = self->m_scanner.barcodesReceived ? self->m_scanner.barcodesReceived() : -1;
    if (barcodes >= 0)
        self->setStatusPanel(kProgressPanel,
                             barcodes == 1 ? QString("1 barcode") : QString("%1 barcodes").arg(barcodes));
    else
        self->setStatusPanel(kProgressPanel, bytesReceived < 100000 ? QString("%1 B").arg(bytesReceived)
                                                                    : QString("%1 KB").arg(bytesReceived / 1024));
    self->m_command->keepPainting();
    if (self->m_command->cancelRequested() && self->m_scanner.cancelWait)
        self->m_scanner.cancelWait();
}

// Gives the library's own words for a failure, or an empty string when nothing failed, the library
// has no such function or it returns null. logReason skips the empty string.
QString TMainForm::scannerReason(bool failed) const
{
    if (!failed || !m_scanner.lastErrorText)
        return {};
    const char* reason = m_scanner.lastErrorText();
    return reason ? QString::fromUtf8(reason) : QString();
}

void TMainForm::logReason(const QString& reason)
{
    if (!reason.isEmpty())
        logLine("    " + reason);
}

// The labels size themselves to their text, so a font that renders wider never cuts a caption.
void TMainForm::fitLabelsToText()
{
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3}) {
        // Polishing applies the style's font first; otherwise the size hint could be measured with
        // another one.
        label->ensurePolished();
        // Labels grow but never shrink: 60 x 13 with a hint of 72 x 12 becomes 72 x 13.
        label->resize(label->size().expandedTo(label->sizeHint()));
    }
}

// The panels sit edge to edge from the bar's left end. The bar's own layout would put them
// 6 pixels apart and 2 in, so they are placed by hand and the layout never holds them.
void TMainForm::buildStatusBar()
{
    QStatusBar* bar = m_ui->sBar1;
    bar->setFixedHeight(kStatusBarHeight);
    bar->setContentsMargins(0, 0, 0, 0);
    int left = 0;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("sBar1Panel%1").arg(i));
        // With the widths above, the left edges are 0, 100, 200, 300 and 470, and the last panel
        // ends at 520 of the 677 pixels.
        panel->setGeometry(left, 0, kPanelWidths[i], kStatusBarHeight);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        left += kPanelWidths[i];
        m_panels[i] = panel;
    }
}

void TMainForm::bindKeyboard()
{
    // The navigator's buttons come between the grid and the log, as the tab order has it.
    QWidget::setTabOrder(m_ui->DBNavigator1, m_ui->DBNavigator1->firstButton());
    QWidget::setTabOrder(m_ui->DBNavigator1->lastButton(), m_ui->Memo1);
    // Alt+F, Alt+R and Alt+H open the menus; an '&' in the captions would change what they show.
    const std::pair<const char*, QMenu*> menus[] = {
        {"Alt+F", m_ui->File1}, {"Alt+R", m_ui->Reports1}, {"Alt+B", m_ui->Browse1}, {"Alt+H", m_ui->Help1}};
    for (const auto& [keys, menu] : menus) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, menu] { m_ui->MainMenu1->setActiveAction(menu->menuAction()); });
    }
}

void TMainForm::setDialogs(TdlgTime* dlgTime, Tabout* about)
{
    m_dlgTime = dlgTime;
    m_about = about;
}

void TMainForm::logLine(const QString& line)
{
    m_ui->Memo1->appendPlainText(line);
}

void TMainForm::setStatusPanel(int panel, const QString& text)
{
    QLabel* label = m_panels.at(static_cast<std::size_t>(panel));
    label->setText(text);
    // The last panel widens while a wait's progress needs more than its width, up to the bar's end.
    if (panel == kProgressPanel) {
        const int width = std::max(kPanelWidths[kProgressPanel],
                                   label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() + 4);
        label->resize(std::min(width, m_ui->sBar1->width() - label->x()), label->height());
    }
}

QString TMainForm::statusPanel(int panel) const
{
    return m_panels.at(static_cast<std::size_t>(panel))->text();
}

template <typename Sender, typename Signal>
void TMainForm::bindHandler(Sender* sender, Signal signal, void (TMainForm::*handler)(), Kind kind)
{
    // With this form as the context object, Qt drops the connection when the form is destroyed.
    connect(sender, signal, this, [this, handler, kind] { runGuarded(handler, kind); });
}

// Qt does not support exceptions passing through its signal delivery, so each one is stopped here.
void TMainForm::runGuarded(void (TMainForm::*handler)(), Kind kind)
{
    try {
        // The scope lies inside the try block, so a throwing handler ends it before the catch
        // runs: the controls are enabled and the cursor restored by the time the error box opens.
        // For a notification it stays empty.
        std::optional<CommandGuard::Scope> command;
        if (kind == Kind::Command)
            command.emplace(*m_command);
        (this->*handler)();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(tr("The command failed with an error of unknown kind."));
    }
}

void TMainForm::showError(const QString& text)
{
    QMessageBox::critical(this, applicationTitle(), text);
}

void TMainForm::bindHandlers()
{
    const Ui::TMainForm& ui = *m_ui;
    bindHandler(m_timer1, &QTimer::timeout, &TMainForm::Timer1Timer, Kind::Notification);
    // The user's picks and typing only: choosing an item from code must not count as a change.
    // Each keystroke is one, and a command would take the box's focus away while it runs.
    bindHandler(ui.cbPortID, &QComboBox::activated, &TMainForm::cbPortIDChange, Kind::Notification);
    bindHandler(ui.cbPortID->lineEdit(), &QLineEdit::textEdited, &TMainForm::cbPortIDChange, Kind::Notification);

    const std::pair<QPushButton*, void (TMainForm::*)()> buttons[] = {
        {ui.btnOpen, &TMainForm::btnOpenClick},       {ui.btnUpload, &TMainForm::btnUploadClick},
        {ui.btnClear, &TMainForm::btnClearClick},     {ui.btnGetTime, &TMainForm::btnGetTimeClick},
        {ui.btnSetTime, &TMainForm::btnSetTimeClick}, {ui.Button1, &TMainForm::Button1Click},
        {ui.Button2, &TMainForm::Button2Click},       {ui.Button3, &TMainForm::Button3Click},
        {ui.btnExit, &TMainForm::btnExitClick},
    };
    for (const auto& [button, handler] : buttons)
        bindHandler(button, &QPushButton::clicked, handler);

    const std::pair<QAction*, void (TMainForm::*)()> items[] = {
        {ui.Exit1, &TMainForm::Exit1Click},
        {ui.ExportBarcodes1, &TMainForm::ExportBarcodes1Click},
        {ui.ExportBarcodesONLY1, &TMainForm::ExportBarcodesONLY1Click},
        {ui.BarcodeReport1, &TMainForm::BarcodeReport1Click},
        {ui.Contents1, &TMainForm::Contents1Click},
        {ui.Checkforupdates1, &TMainForm::Checkforupdates1Click},
        {ui.About1, &TMainForm::About1Click},
        {ui.FindBarcodes1, &TMainForm::FindBarcodes1Click},
    };
    for (const auto& [item, handler] : items)
        bindHandler(item, &QAction::triggered, handler);
}

void TMainForm::FormCreate()
{
    m_ui->Memo1->clear();
    // Choosing from code does not emit activated, so cbPortIDChange does not run here.
    m_ui->cbPortID->setCurrentIndex(0);
    setStatusPanel(2, "No Open Port");
    setStatusPanel(3, "Scanlet Bar Code Extraction");
}

void TMainForm::btnExitClick()
{
    // If posting throws, the exit below is not reached: runGuarded shows the error and the program
    // stays open. std::exit does not destroy objects on the stack, this form included, so the edit
    // must be posted first.
    postPendingEdit();
    std::exit(0);
}

void TMainForm::Exit1Click()
{
    postPendingEdit();
    std::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Qt calls this directly, not through runGuarded, so it catches for itself. Ignoring the event
    // keeps the window open, with the edit that could not be posted still there to correct.
    try {
        postPendingEdit();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
