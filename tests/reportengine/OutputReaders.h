#pragma once

// Reads what the exporters wrote the way a user's program would: PDF text through pdftotext,
// XLSX cells from the sheet's XML through unzip, barcode symbols through pdftoppm and zbarimg.
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

struct XlsxCell {
    QString text;
    QString type; // the cell's t attribute: "inlineStr" or "s" for text, empty for a number
};

inline QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "<" + program.toUtf8() + " failed: " + process.readAllStandardError() + ">";
    return process.readAllStandardOutput();
}

inline QString writeTemporary(const QByteArray& bytes, const QString& suffix)
{
    QTemporaryFile file(QDir::tempPath() + "/report-XXXXXX." + suffix);
    file.setAutoRemove(false);
    file.open();
    file.write(bytes);
    return file.fileName();
}

// Pages of text, in reading order.
inline QStringList pdfPages(const QByteArray& pdf)
{
    const QString path = writeTemporary(pdf, "pdf");
    const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", path, "-"}));
    QFile::remove(path);
    QStringList pages = text.split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Cells of one worksheet by reference ("A1").
inline QMap<QString, XlsxCell> xlsxCells(const QByteArray& xlsx, int sheet = 1)
{
    const QString path = writeTemporary(xlsx, "xlsx");
    const QByteArray xml = runTool("unzip", {"-p", path, QString("xl/worksheets/sheet%1.xml").arg(sheet)});
    QFile::remove(path);
    QMap<QString, XlsxCell> cells;
    QXmlStreamReader reader(xml);
    QString ref;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"c") {
            ref = reader.attributes().value("r").toString();
            cells[ref].type = reader.attributes().value("t").toString();
        } else if (reader.isStartElement() && reader.name() == u"t") {
            cells[ref].text += reader.readElementText();
        } else if (reader.isStartElement() && reader.name() == u"v" && cells[ref].type.isEmpty()) {
            cells[ref].text += reader.readElementText(); // a number
        }
    }
    return cells;
}

// Every symbol that zbar finds on the pages rasterised at 300 dpi, as "TYPE:data" (UPC-A and
// UPC-E under their own names), page by page.
inline QStringList decodedSymbols(const QByteArray& pdf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("symbols.pdf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    if (runTool("pdftoppm", {"-r", "300", "-gray", path, folder.filePath("page")}).startsWith("<pdftoppm failed"))
        return {"<pdftoppm failed>"};
    QStringList symbols;
    for (const QString& page : QDir(folder.path()).entryList({"page*.pgm"}, QDir::Files, QDir::Name)) {
        QProcess zbar;
        zbar.start("zbarimg", {"-q", "-Supca.enable", "-Supce.enable", folder.filePath(page)});
        zbar.waitForFinished(60000);
        // zbarimg exits with 4 on a page without symbols.
        for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                symbols.append(QString::fromUtf8(line));
    }
    return symbols;
}
