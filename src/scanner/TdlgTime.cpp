#include "scanner/TdlgTime.h"

#include "ui_TdlgTime.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QTableView>

TdlgTime::TdlgTime(QWidget* parent, Clock clock)
    : QDialog(parent), m_ui(std::make_unique<Ui::TdlgTime>()), m_clock(std::move(clock))
{
    m_ui->setupUi(this);
    setFixedSize(size());
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TdlgTime::OKBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TdlgTime::CancelBtnClick);
    // The calendar's day table takes Return for itself; in this dialog Return means OK.
    for (QWidget* days : m_ui->Calendar->findChildren<QTableView*>())
        days->installEventFilter(this);
    fitWeekdayHeadings();
    // Until the user changes the date or the time, they run with the clock.
    m_follow.setInterval(kFollowIntervalMs);
    connect(&m_follow, &QTimer::timeout, this, [this] { startAtNow(); });
    connect(m_ui->Calendar, &QCalendarWidget::selectionChanged, this, &TdlgTime::stopFollowingIfEdited);
    connect(m_ui->pckTime, &QDateTimeEdit::timeChanged, this, &TdlgTime::stopFollowingIfEdited);
    FormCreate();
}

TdlgTime::~TdlgTime() = default;

QDate TdlgTime::date() const
{
    return m_ui->Calendar->selectedDate();
}

QTime TdlgTime::time() const
{
    return m_ui->pckTime->time();
}

void TdlgTime::setDate(QDate date)
{
    m_ui->Calendar->setSelectedDate(date);
}

void TdlgTime::setTime(QTime time)
{
    m_ui->pckTime->setTime(time);
}

void TdlgTime::FormCreate()
{
    startAtNow();
}

// One reading for both, so that a showing just before midnight cannot offer the new day's
// time on the old day's date.
void TdlgTime::startAtNow()
{
    const QDateTime now = m_clock();
    m_settingNow = true;
    setDate(now.date());
    setTime(now.time());
    m_settingNow = false;
}

void TdlgTime::stopFollowingIfEdited()
{
    if (!m_settingNow)
        m_follow.stop();
}

// A clock set to a time kept from an earlier showing (or from start-up) runs slow from then on:
// every showing offers the moment it opens, and focus starts on OK.
void TdlgTime::showEvent(QShowEvent* event)
{
    startAtNow();
    m_follow.start();
    m_ui->OKBtn->setFocus(Qt::ActiveWindowFocusReason);
    QDialog::showEvent(event);
}

bool TdlgTime::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_ui->OKBtn->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Seven columns share the calendar's width; where the short day names do not fit in them
// (the widest would be cut to "..."), single letters do.
void TdlgTime::fitWeekdayHeadings()
{
    QCalendarWidget* calendar = m_ui->Calendar;
    calendar->ensurePolished();
    const QFontMetrics metrics(calendar->font());
    const int room = calendar->width() / 7 - 2 * (calendar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) - 2;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        if (metrics.horizontalAdvance(calendar->locale().dayName(day, QLocale::ShortFormat)) > room) {
            calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
            return;
        }
    }
}

// OK sends the moment of the press, unless the user chose another.
void TdlgTime::OKBtnClick()
{
    if (m_follow.isActive())
        startAtNow();
    done(OkResult);
}

void TdlgTime::done(int result)
{
    m_follow.stop();
    QDialog::done(result);
}

void TdlgTime::CancelBtnClick()
{
    done(CancelResult);
}

void TdlgTime::reject()
{
    done(CancelResult);
}
