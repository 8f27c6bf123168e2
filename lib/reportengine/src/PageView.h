#pragma once

#include "reportengine/PagePainter.h"

#include <QWidget>

#include <vector>

namespace reportengine
{

// One page of the preview, drawn at the zoom the window sets; 1.0 is the paper's real size.
class PageView : public QWidget
{
    Q_OBJECT
  public:
    PageView(PagePainter& painter, const std::vector<Line>& lines, QWidget* parent = nullptr);

    void showPage(int page, double zoom);
    QSize paperPixels(double zoom) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PagePainter& m_painter;
    const std::vector<Line>& m_lines;
    int m_page = 1;
    double m_zoom = 1.0;
};

} // namespace reportengine
