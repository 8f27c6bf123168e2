#pragma once

#include <QFont>
#include <QString>

namespace reportengine
{

// The fonts of every page, sized in the pages' units (tenths of a point).
inline QFont pageFont(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// A table's text as one line: control characters (line breaks among them) become spaces.
inline QString printableText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = ' ';
    return shown;
}

inline constexpr double UnitsPerMm = 72.0 / 25.4 * 10;

} // namespace reportengine
