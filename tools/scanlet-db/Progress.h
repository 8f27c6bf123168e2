#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

// A line on a terminal that shows how far a long import has come, redrawn in place at most five
// times a second; it shows nothing for a short import, or where the output is not a terminal.
class Progress
{
  public:
    Progress(QTextStream& terminal, bool isTerminal, const QString& what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // rows read so far; done: how much of the file, from 0 to 1, or below 0 where it is not known.
    void update(qint64 rows, double done);
    // Takes the line away, so the next output starts on a clean line.
    void clear();

    static constexpr qint64 shownAbove = 100000;

  private:
    QTextStream& m_terminal;
    bool m_enabled;
    QString m_what;
    QElapsedTimer m_sinceDrawn;
    bool m_shown = false;
    qsizetype m_width = 0;
};
