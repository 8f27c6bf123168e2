#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QTime>
#include <QTimer>

#include <functional>
#include <memory>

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

    // Where "now" comes from; tests pass a fixed one.
    using Clock = std::function<QDateTime()>;

    explicit TdlgTime(QWidget* parent = nullptr, Clock clock = &QDateTime::currentDateTime);
    ~TdlgTime() override;

    // What the user picked (or what the dialog offered).
    QDate date() const;
    QTime time() const;
    void setDate(QDate date);
    void setTime(QTime time);

    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

    // Escape and the close box end the showing as Cancel does.
    void reject() override;
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void startAtNow();
    void stopFollowingIfEdited();
    void fitWeekdayHeadings();

    std::unique_ptr<Ui::TdlgTime> m_ui;
    Clock m_clock;
    QTimer m_follow; // the date and time follow the clock while it runs
    bool m_settingNow = false;
    static constexpr int kFollowIntervalMs = 200;
};
