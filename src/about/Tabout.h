#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class Tabout;
}
class Desktop;

// The About box (module Aboutscreen): logo, name, version, the maker's notice and a link to the
// product's web address. Created hidden at start-up and shown modally again and again.
class Tabout : public QDialog
{
    Q_OBJECT
  public:
    explicit Tabout(Desktop& desktop, QWidget* parent = nullptr);
    ~Tabout() override;

    void Label2Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void applyFont();
    void fitLabels();
    void widenForTitle();

    std::unique_ptr<Ui::Tabout> m_ui;
    Desktop& m_desktop;
};
