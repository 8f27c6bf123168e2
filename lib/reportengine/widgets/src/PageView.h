#pragma once

#include "reportengine/ReportPages.h"

#include <QWidget>

namespace reportengine
{

// One page of the preview, drawn at the zoom the window sets; 1.0 is the paper's real size. It
// lays the snapshot's rows out on the report's paper, reading a page when it is drawn.
class PageView : public QWidget
{
    Q_OBJECT
  public:
    // The snapshot must outlive the view.
    PageView(const ReportContext& context, ReportSnapshot& snapshot, QWidget* parent = nullptr);

    int pageCount() const;
    void showPage(int page, double zoom);
    QSize paperPixels(double zoom) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ReportPages m_pages;
    int m_page = 1;
    double m_zoom = 1.0;
};

} // namespace reportengine
