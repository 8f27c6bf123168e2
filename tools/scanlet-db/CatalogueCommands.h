#pragma once

#include <QStringList>
#include <QTextStream>

struct CatalogueImportRequest {
    enum class Mode { Unset, Replace, Merge };
    QString file;
    QString alias;
    QString tableFile;
    QStringList columns; // for a file without headings: barcode, name, expected, location, price or -
    Mode mode = Mode::Unset;
    bool dryRun = false;
};

// The catalogue of the alias's database (the table catalogue beside the barcode table). Each
// returns the exit status and throws the tool's and the database layer's errors; a change runs
// in one transaction, so after a failure the catalogue is as it was.
int catalogueImport(const CatalogueImportRequest& request, QTextStream& out);
// Every item as CSV with headings (which import takes back), or the item a barcode matches.
int catalogueShow(const QString& alias, const QString& tableFile, const QString& barcode, QTextStream& out);
int catalogueClear(const QString& alias, const QString& tableFile, bool yes, QTextStream& out);
