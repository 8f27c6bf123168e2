#pragma once

// Reads what the exporters wrote the way a user's program would: PDF text through pdftotext,
// XLSX cells from the sheet's XML through unzip.
#include <QMap>
#include <QProcess>
#include <QTemporaryFile>
#include <QXmlStreamReader>

struct XlsxCell {
    QString text;
    QString type; // the cell's t attribute: "inlineStr" or "s" for text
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
        }
    }
    return cells;
}
