/*
 * Derives each range from the one date passed in, both ends inclusive.
 */
#include "browse/TimeRanges.h"

QList<TimeRange> quickTimeRanges(const QDate& today)
{
    const auto day = [](const QDate& date) { return date.toString("yyyy-MM-dd"); };
    // Monday is day 1: on a Wednesday (3), This week starts 1 - 3 = -2 days away.
    return {
        {"Any time", {}, {}},
        {"Today", day(today), day(today)},
        {"Yesterday", day(today.addDays(-1)), day(today.addDays(-1))},
        {"This week", day(today.addDays(1 - today.dayOfWeek())), day(today)},
        {"Last 7 days", day(today.addDays(-6)), day(today)},
        {"This month", day(QDate(today.year(), today.month(), 1)), day(today)},
    };
}
