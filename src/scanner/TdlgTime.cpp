#include "scanner/TdlgTime.h"

#include "ui_TdlgTime.h"

#include <QDate>
#include <QTime>

TdlgTime::TdlgTime(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TdlgTime>())
{
    m_ui->setupUi(this);
    OKBtn = m_ui->OKBtn;
    CancelBtn = m_ui->CancelBtn;
    Bevel1 = m_ui->Bevel1;
    Calendar = m_ui->Calendar;
    pckTime = m_ui->pckTime;
    setFixedSize(size());
    connect(OKBtn, &QPushButton::clicked, this, &TdlgTime::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TdlgTime::CancelBtnClick);
    FormCreate();
}

TdlgTime::~TdlgTime() = default;

void TdlgTime::FormCreate()
{
    Calendar->setSelectedDate(QDate::currentDate());
    pckTime->setTime(QTime::currentTime());
}

void TdlgTime::OKBtnClick()
{
    done(OkResult);
}

void TdlgTime::CancelBtnClick()
{
    done(CancelResult);
}

void TdlgTime::reject()
{
    done(CancelResult);
}
