#pragma once

#include <QDialog>

#include <memory>

class QCalendarWidget;
class QFrame;
class QPushButton;
class QTimeEdit;
namespace Ui
{
class TdlgTime;
}

// The set-time dialog: the date and time that Set Time sends to the scanner's clock.
class TdlgTime : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int OkResult = 1;
    static constexpr int CancelResult = 2;

    explicit TdlgTime(QWidget* parent = nullptr);
    ~TdlgTime() override;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QFrame* Bevel1 = nullptr;
    QCalendarWidget* Calendar = nullptr;
    QTimeEdit* pckTime = nullptr;

    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

    // Escape and the close box end the showing as Cancel does.
    void reject() override;

  private:
    std::unique_ptr<Ui::TdlgTime> m_ui;
};
