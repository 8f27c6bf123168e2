#include "about/Tabout.h"

#include "about/Settings.h"
#include "app/Desktop.h"
#include "scanlet/version.h"
#include "ui_Tabout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace
{
// The main window's logo.
constexpr auto logoResource = ":/icons/scanlet-logo.jpg";
// What a title bar needs beside the title: the window's icon, three buttons and margins.
constexpr int kTitleBarRoom = 160;

// A label that wraps keeps its width and grows in height; first it widens, up to rightEdge, so
// that no single word of it is cut.
void fitWrapping(QLabel* label, int rightEdge)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.boundingRect(QRect(0, 0, 4096, 256), Qt::AlignLeft, word).width());
    const int room = rightEdge - label->x();
    const int width = std::max(label->width(), std::min(widest, room));
    label->resize(width, std::max(label->height(), label->heightForWidth(width)));
}
} // namespace

Tabout::Tabout(Desktop& desktop, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::Tabout>()), m_desktop(desktop)
{
    Q_INIT_RESOURCE(logo);
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    applyFont();
    m_ui->ProgramIcon->setPixmap(QPixmap(QString::fromLatin1(logoResource)));
    m_ui->Version->setText(QStringLiteral("Version %1").arg(QLatin1String(SCANLET_VERSION_MAJOR_MINOR)));
    m_ui->Label2->setText(QString::fromUtf8(settings::productWebAddress));
    m_ui->Label2->installEventFilter(this);
    fitLabels();
    widenForTitle();
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

Tabout::~Tabout() = default;

void Tabout::Label2Click()
{
    m_desktop.openDocument(QString::fromUtf8(settings::productWebAddress));
}

bool Tabout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->Label2 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_ui->Label2->rect().contains(mouse->position().toPoint())) {
            Label2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tabout::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button: only OK or the title bar's close box ends the box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tabout::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void Tabout::applyFont()
{
    // MS Sans Serif is rarely installed off Windows; Liberation Sans and DejaVu Sans stand in.
    QFont font(
        QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);

    QFont link = font;
    link.setUnderline(true);
    m_ui->Label2->setFont(link);
    QPalette palette = m_ui->Label2->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    m_ui->Label2->setPalette(palette);
}

// At its designed width the window manager cut the box's title short: the title bar also holds
// the window's icon and buttons. The box widens to make room, its contents centred in it.
void Tabout::widenForTitle()
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarRoom;
    if (wanted <= width())
        return;
    const int shift = (wanted - width()) / 2;
    for (QWidget* child : {static_cast<QWidget*>(m_ui->Panel1), static_cast<QWidget*>(m_ui->OKButton)})
        child->move(child->pos() + QPoint(shift, 0));
    resize(wanted, height());
}

void Tabout::fitLabels()
{
    for (QLabel* label : {m_ui->ProductName, m_ui->Version, m_ui->Copyright})
        label->resize(label->sizeHint());
    const int rightEdge = m_ui->Panel1->contentsRect().right();
    for (QLabel* label : {m_ui->Comments, m_ui->Label1, m_ui->Label2})
        fitWrapping(label, rightEdge);
}
