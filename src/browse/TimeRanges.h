#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The quick choices of the browse window's time range, as From and To dates.
struct TimeRange {
    QString name;
    QString from; // YYYY-MM-DD, or empty: open
    QString to;
};

// Any time, Today, Yesterday, This week (from Monday), Last 7 days, This month, as of today.
QList<TimeRange> quickTimeRanges(const QDate& today);
