#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace reportengine
{

// A barcode's symbol as libzint encodes it: its bars, to be drawn as vectors at any size.
class BarcodeSymbol
{
  public:
    enum class Drawn {
        AsScanned, // in its own symbology, holding exactly its text
        AsCode128, // its symbology cannot carry the text, or is unknown
        Not,       // no symbol can carry it (empty, or too long)
    };

    // The symbol of a barcode's text in the symbology named as the scanner library names it
    // ("EAN-13", "Code 39", ...). The symbol always holds the text exactly: a check digit is
    // drawn only where the text holds it, and a text that its symbology cannot carry as it
    // stands (a wrong check digit, a character the symbology lacks) becomes Code 128.
    static BarcodeSymbol encode(const QString& text, const QString& symbology);

    Drawn drawn() const { return m_drawn; }
    // The small mark beside a symbol that is not what was scanned; empty for one that is.
    QString note() const;
    // Draws the bars over the height of box, centred, as wide as the box with its quiet zones
    // allows but with no module wider than maxModule.
    void paint(QPainter& painter, const QRectF& box, double maxModule) const;

  private:
    Drawn m_drawn = Drawn::Not;
    bool m_asBytes = false;     // Code 128 of the text's UTF-8 bytes, for text beyond Latin-1
    std::vector<QRectF> m_bars; // in modules across, in fractions of the height down
    double m_modules = 0;       // the whole width, quiet zones included
};

} // namespace reportengine
