#include "reportengine/BarcodeSymbol.h"

#include <QPainter>
#include <QRegularExpression>

#include <zint.h>

#include <algorithm>
#include <array>
#include <memory>

namespace reportengine
{
namespace
{

// How one of the scanner library's symbologies is drawn, and the texts it carries as they stand.
// libzint would otherwise mend a text quietly (upper-case it, add a leading zero or a check
// digit, read five digits as an add-on), and the symbol would no longer scan as the row.
struct Symbology {
    const char* name;
    int zint;
    const char* carries; // a pattern for the whole text
    int option2 = 0;
};

constexpr std::array<Symbology, 15> Symbologies{{
    {"UPC-A", BARCODE_UPCA_CHK, "[0-9]{12}"},
    {"UPC-E", BARCODE_UPCE_CHK, "[01][0-9]{7}"},
    {"UPC-E1", BARCODE_UPCE_CHK, "[01][0-9]{7}"},
    {"EAN-13", BARCODE_EANX_CHK, "[0-9]{13}"},
    {"Bookland EAN", BARCODE_EANX_CHK, "[0-9]{13}"},
    {"EAN-8", BARCODE_EANX_CHK, "[0-9]{8}"},
    {"Code 39", BARCODE_CODE39, "[0-9A-Z\\-. $/+%]+"},
    {"Code 128", BARCODE_CODE128, "[\\x{0}-\\x{ff}]+"},
    {"Interleaved 2 of 5", BARCODE_C25INTER, "([0-9][0-9])+"},
    {"Codabar", BARCODE_CODABAR, "[A-D][0-9\\-$:/.+]+[A-D]"},
    {"Code 93", BARCODE_CODE93, "[\\x{0}-\\x{7f}]+"},
    {"MSI", BARCODE_MSI_PLESSEY, "[0-9]+"},
    {"Code 11", BARCODE_CODE11, "[0-9\\-]+", 2}, // no check digits of its own
    {"Discrete 2 of 5", BARCODE_C25IND, "[0-9]+"},
    {"GS1 DataBar", BARCODE_DBAR_OMN, "(01)?[0-9]{14}"},
}};

const Symbology* symbologyNamed(const QString& name)
{
    const auto found = std::find_if(Symbologies.begin(), Symbologies.end(),
                                    [&](const Symbology& s) { return name == QLatin1String(s.name); });
    return found == Symbologies.end() ? nullptr : &*found;
}

bool carries(const Symbology& symbology, const QString& text)
{
    // Compiled once each, in the table's order.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> compiled;
        for (const Symbology& s : Symbologies)
            compiled.emplace_back(QRegularExpression::anchoredPattern(QLatin1String(s.carries)));
        return compiled;
    }();
    return patterns[size_t(&symbology - Symbologies.data())].match(text).hasMatch();
}

// What libzint takes for the symbology: DataBar's GTIN without its application identifier.
QByteArray zintInput(const Symbology& symbology, const QString& text)
{
    if (symbology.zint == BARCODE_DBAR_OMN && text.size() == 16)
        return text.mid(2).toUtf8();
    return text.toUtf8();
}

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The bars of the symbol, or nothing when libzint refuses the data.
bool encodeBars(int zint, int option2, int inputMode, const QByteArray& data, std::vector<QRectF>& bars,
                double& modules)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol || data.isEmpty())
        return false;
    symbol->symbology = zint;
    symbol->option_2 = option2;
    symbol->input_mode = inputMode;
    symbol->show_hrt = 0; // the label draws the text itself, in its own font
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->scale = 0.5f; // one vector unit a module
    if (ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                          int(data.size()), 0) >= ZINT_ERROR ||
        !symbol->vector || symbol->vector->width <= 0 || symbol->vector->height <= 0)
        return false;
    const double height = symbol->vector->height;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        bars.emplace_back(rect->x, rect->y / height, rect->width, rect->height / height);
    modules = symbol->vector->width;
    return true;
}

} // namespace

BarcodeSymbol BarcodeSymbol::encode(const QString& text, const QString& symbology)
{
    BarcodeSymbol symbol;
    const Symbology* own = symbologyNamed(symbology);
    if (own && carries(*own, text) &&
        encodeBars(own->zint, own->option2, UNICODE_MODE, zintInput(*own, text), symbol.m_bars, symbol.m_modules)) {
        symbol.m_drawn = Drawn::AsScanned;
        return symbol;
    }
    symbol.m_bars.clear();
    if (encodeBars(BARCODE_CODE128, 0, UNICODE_MODE, text.toUtf8(), symbol.m_bars, symbol.m_modules)) {
        symbol.m_drawn = Drawn::AsCode128;
        return symbol;
    }
    // Beyond Latin-1, Code 128 carries the text's bytes.
    symbol.m_bars.clear();
    if (encodeBars(BARCODE_CODE128, 0, DATA_MODE, text.toUtf8(), symbol.m_bars, symbol.m_modules)) {
        symbol.m_drawn = Drawn::AsCode128;
        symbol.m_asBytes = true;
        return symbol;
    }
    symbol.m_bars.clear();
    symbol.m_modules = 0;
    return symbol;
}

QString BarcodeSymbol::note() const
{
    switch (m_drawn) {
    case Drawn::AsScanned:
        return {};
    case Drawn::AsCode128:
        return m_asBytes ? QStringLiteral("drawn as Code 128, UTF-8") : QStringLiteral("drawn as Code 128");
    case Drawn::Not:
        break;
    }
    return QStringLiteral("no barcode can carry this text");
}

void BarcodeSymbol::paint(QPainter& painter, const QRectF& box, double maxModule) const
{
    if (m_bars.empty() || box.width() <= 0 || box.height() <= 0)
        return;
    const double module = std::min(box.width() / m_modules, maxModule);
    const double left = box.left() + (box.width() - module * m_modules) / 2;
    std::vector<QRectF> bars;
    bars.reserve(m_bars.size());
    for (const QRectF& bar : m_bars)
        bars.emplace_back(left + bar.x() * module, box.top() + bar.y() * box.height(), bar.width() * module,
                          bar.height() * box.height());
    // Rectangles, not a path: a PDF holds each as one short operator.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(bars.data(), int(bars.size()));
    painter.restore();
}

} // namespace reportengine
