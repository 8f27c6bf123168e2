#pragma once

#include <QDateTime>
#include <QString>
#include <QTextStream>

// --since's moment, local time: YYYY-MM-DD (its midnight) or YYYY-MM-DDTHH:MM:SS; invalid when
// the text is neither.
QDateTime sinceOption(const QString& text);

// scanlet-db downloads: one line for each record of the history since the moment (invalid:
// all), oldest first. Returns the exit status; throws DatabaseError.
int listDownloads(const QString& alias, const QString& tableFile, const QDateTime& since, QTextStream& out);
