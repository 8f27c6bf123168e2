#pragma once

#include <QByteArray>
#include <QString>

// Writes data to file so that, once this returns, the whole file is on disk under its name: a
// temporary file beside it is written and synced, renamed over it, and the folder is synced.
// Throws Failure (kCsvFailure) saying why it cannot; an older file of that name is then kept.
void writeDurably(const QString& file, const QByteArray& data);
