/*
 * Draws one line over itself with a carriage return, padded to cover a longer line before it; the
 * destructor clears it, also when an exception ends the import.
 */
#include "Progress.h"

Progress::Progress(QTextStream& terminal, bool isTerminal, const QString& what)
    : m_terminal(terminal), m_enabled(isTerminal), m_what(what)
{
}

Progress::~Progress()
{
    clear();
}

void Progress::update(qint64 rows, double done)
{
    // m_shown is tested first, as m_sinceDrawn is not started until the first drawing.
    if (!m_enabled || rows <= shownAbove || (m_shown && m_sinceDrawn.elapsed() < 200))
        return;
    QString line = QStringLiteral("%1: %2 rows").arg(m_what).arg(rows);
    if (done >= 0)
        line += QStringLiteral(", %1 %").arg(int(done * 100));
    m_terminal << '\r' << line.leftJustified(m_width) << Qt::flush;
    m_width = line.size();
    m_shown = true;
    m_sinceDrawn.start();
}

void Progress::clear()
{
    if (!m_shown)
        return;
    m_terminal << '\r' << QString(m_width, QLatin1Char(' ')) << '\r' << Qt::flush;
    m_shown = false;
}
