// What each export makes of hostile cells: a CSV for people makes cells that a spreadsheet would
// run as formulas or links plain text, unless the definition says otherwise; XLSX keeps every
// cell text as it is.
#include <QDir>

#include "OutputReaders.h"

#include "reportengine/Exporters.h"
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportError.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

using namespace reportengine;

namespace
{

const QStringList Hostile{"=1+2", "+1", "-1", "@SUM(A1)", "\tx", "\rx", "=HYPERLINK(\"http://x\",\"y\")",
                          "0042", "a=b"};

ReportContext context(const QByteArray& exportPart)
{
    const QByteArray json = R"({"data": {"alias": "scanlet", "table": "output.db"}, "layout": "list",
                                "columns": ["Barcode number"], "export": )" +
                            exportPart + "}";
    return ReportContext{parseDefinition(json, "cells.rpt"), "T", {}};
}

QByteArray produce(ExportFormat format, const ReportContext& context, const QStringList& cells)
{
    std::vector<Row> rows;
    for (const QString& cell : cells)
        rows.push_back(Row{{cell}, {}});
    MemoryRows source(rows);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(format, source, context, buffer);
    return buffer.data();
}

} // namespace

class TestExportCells : public QObject
{
    Q_OBJECT
  private slots:
    void csvForPeopleNeutralisesFormulas();
    void theDefinitionCanKeepThemExact();
    void xlsxKeepsEveryCellTextAsItIs();
    void aZeroCharacterIsKeptByEveryExport();
};

void TestExportCells::csvForPeopleNeutralisesFormulas()
{
    QCOMPARE(produce(ExportFormat::Csv, context(R"({"headings": false})"), Hostile),
             QByteArray("'=1+2\r\n'+1\r\n'-1\r\n'@SUM(A1)\r\n'\tx\r\n\"'\rx\"\r\n"
                        "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n0042\r\na=b\r\n"));
}

void TestExportCells::theDefinitionCanKeepThemExact()
{
    QCOMPARE(produce(ExportFormat::Csv, context(R"({"headings": false, "spreadsheetSafe": false})"), Hostile),
             QByteArray("=1+2\r\n+1\r\n-1\r\n@SUM(A1)\r\n\tx\r\n\"\rx\"\r\n"
                        "\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n0042\r\na=b\r\n"));
    QVERIFY_THROWS_EXCEPTION(ReportError, context(R"({"spreadsheetSafe": "no"})"));
}

void TestExportCells::xlsxKeepsEveryCellTextAsItIs()
{
    const auto cells = xlsxCells(produce(ExportFormat::Xlsx, context(R"({"headings": false})"), Hostile));
    for (qsizetype i = 0; i < Hostile.size(); ++i) {
        const XlsxCell cell = cells.value(QString("A%1").arg(i + 1));
        QCOMPARE(cell.type, QString("inlineStr"));
        QCOMPARE(cell.text, Hostile[i] == "\rx" ? QString("_x000D_x") : Hostile[i]);
    }
}

// A spreadsheet decodes _xHHHH_ into the character it stands for, and _x005F_ into '_'.
QString decoded(QString text)
{
    static const QRegularExpression sequence("_x([0-9A-Fa-f]{4})_");
    for (auto match = sequence.match(text); match.hasMatch(); match = sequence.match(text, match.capturedStart() + 1))
        text.replace(match.capturedStart(), match.capturedLength(),
                     QChar(char16_t(match.captured(1).toUShort(nullptr, 16))));
    return text;
}

// A table may hold a zero character (not from the scanner, whose texts end at one): CSV and
// XLSX both keep it, as they keep a text that reads like the library's own escape.
void TestExportCells::aZeroCharacterIsKeptByEveryExport()
{
    const QString zero = QString("AB") + QChar(0) + "CD";
    const QStringList cells{zero, "_x0041_"};
    QCOMPARE(produce(ExportFormat::Csv, context(R"({"headings": false})"), cells),
             QByteArray("AB\0CD\r\n_x0041_\r\n", 16));
    const auto xlsx = xlsxCells(produce(ExportFormat::Xlsx, context(R"({"headings": false})"), cells));
    QCOMPARE(decoded(xlsx.value("A1").text), zero);
    QCOMPARE(decoded(xlsx.value("A2").text), QString("_x0041_"));
}

QTEST_GUILESS_MAIN(TestExportCells)
#include "TestExportCells.moc"
