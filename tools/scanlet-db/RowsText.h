#pragma once

#include <QString>

// "1 row", "2 rows": for what the commands say they did.
inline QString rowsText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(count);
}
