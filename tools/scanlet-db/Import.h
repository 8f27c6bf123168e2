#pragma once

#include "dataset/RowAppender.h"

#include <QStringList>
#include <QTextStream>

struct ImportRequest {
    QString file;
    QString alias;
    QString tableFile;
    QStringList columns; // for a CSV file without headings: number, type, timestamp or -
    dataset::RowAppender::Duplicates duplicates = dataset::RowAppender::Duplicates::Keep;
    bool dryRun = false;
};

// Reads a Paradox table (.db) or a CSV file and adds its rows to the table in one transaction,
// or, for a dry run, checks everything and says what it would add. Prints what it did on out,
// the progress of a long import on err when err is a terminal. Returns the exit status; throws
// the tool's and the database layer's errors, after which the table is as it was.
int importFile(const ImportRequest& request, QTextStream& out, QTextStream& err);
