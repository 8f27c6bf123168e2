#pragma once

#include "dataset/RowQuery.h"

#include <QList>
#include <QString>

// A download whose rows the browse window can show: how the list names it, and its rows' keys.
struct DownloadChoice {
    QString id;
    QString name;
    dataset::KeySpan keys;
};

// The most recent downloads that added rows to the table, newest first, at most limit of them;
// none when the table has no history. Throws DatabaseError.
QList<DownloadChoice> recentDownloads(const QString& alias, const QString& tableFile, int limit);
