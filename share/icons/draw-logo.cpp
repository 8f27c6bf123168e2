// Draws the product logo once: a pocket scanner reading a barcode, 73 x 68 pixels.
//   g++ -std=c++20 -fPIC draw-logo.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw-logo
//   QT_QPA_PLATFORM=offscreen ./draw-logo scanlet-logo.jpg
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QImage image(73, 68, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The red beam from the scanner's window across a barcode label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 60, 60, 90));
    QPainterPath beam;
    beam.moveTo(33, 36);
    beam.lineTo(50, 64);
    beam.lineTo(70, 40);
    beam.lineTo(37, 31);
    p.drawPath(beam);

    // Barcode label.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawRect(QRectF(46.5, 38.5, 25, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const int bars[] = {2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 2};
    double x = 49;
    for (int i = 0; i < 12; ++i) {
        if (i % 2 == 0)
            p.drawRect(QRectF(x, 42, bars[i], 19));
        x += bars[i];
    }
    p.setPen(QPen(QColor(255, 0, 0), 1.5));
    p.drawLine(QPointF(47, 51), QPointF(71, 51));

    // The pocket scanner: a rounded body, grey keypad, dark read window at its head.
    p.save();
    p.translate(20, 22);
    p.rotate(125);
    QLinearGradient body(-9, 0, 9, 0);
    body.setColorAt(0, QColor(20, 40, 110));
    body.setColorAt(0.5, QColor(60, 100, 200));
    body.setColorAt(1, QColor(20, 40, 110));
    p.setPen(QPen(QColor(10, 20, 60), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-9, -24, 18, 46), 7, 7);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(-6, -22, 12, 6), 2, 2);
    p.setBrush(QColor(200, 200, 210));
    p.drawEllipse(QPointF(0, -6), 4, 4);
    p.setBrush(QColor(230, 230, 235));
    p.drawRoundedRect(QRectF(-5, 5, 10, 4), 2, 2);
    p.restore();
    p.end();

    return image.save(argc > 1 ? argv[1] : "scanlet-logo.jpg", "JPG", 92) ? 0 : 1;
}
