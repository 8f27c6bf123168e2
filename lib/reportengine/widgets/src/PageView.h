#pragma once

#include "reportengine/PagePainter.h"

#include <QWidget>

#include <vector>

namespace reportengine
{

// One page of the preview, drawn at the zoom the window sets; 1.0 is the paper's real size. It
// holds the report's lines and lays them out on A4.
class PageView : public QWidget
{
    Q_OBJECT
  public:
    PageView(const ReportContext& context, std::vector<Line> lines, QWidget* parent = nullptr);

    int pageCount() const;
    void showPage(int page, double zoom);
    QSize paperPixels(double zoom) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PagePainter m_painter;
    std::vector<Line> m_lines;
    int m_page = 1;
    double m_zoom = 1.0;
};

} // namespace reportengine
