#pragma once

#include "reportengine/ReportPages.h"

#include <QWidget>

#include <vector>

namespace reportengine
{

// One page of the preview, drawn at the zoom the window sets; 1.0 is the paper's real size. It
// lays the report's rows out on the report's paper.
class PageView : public QWidget
{
    Q_OBJECT
  public:
    // The rows must outlive the view.
    PageView(const ReportContext& context, const std::vector<Row>& rows, QWidget* parent = nullptr);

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
