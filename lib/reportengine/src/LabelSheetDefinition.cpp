/*
 * Turns the "labels" object of a definition into a LabelSheet, with lengths in millimetres. Each
 * value is first checked alone for type and range, then the two directions of the sheet are
 * checked as a whole by one routine, once for the columns and once for the rows. A sheet that is
 * returned therefore has no overlapping labels and none that runs off the right or lower edge.
 */
#include "DefinitionReader.h"
#include "reportengine/ReportDefinition.h"

#include <QPageSize>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <utility>

namespace reportengine
{
namespace
{

// The names a definition may use. The error message in readLabelSheet() lists them by hand, so a
// new paper must be added there too.
constexpr std::array<std::pair<const char*, QPageSize::PageSizeId>, 5> Papers{{
    {"A4", QPageSize::A4},
    {"A5", QPageSize::A5},
    {"A3", QPageSize::A3},
    {"Letter", QPageSize::Letter},
    {"Legal", QPageSize::Legal},
}};

// The labels of one direction of the sheet, as the definition names their keys.
struct Run {
    int count;
    double margin;
    double size;
    // From the start of one label to the start of the next, so it includes the label itself and
    // the gap after it.
    double pitch;
    double paper;
    const char* sizeKey;  // "width" or "height"
    const char* pitchKey; // "pitchAcross" or "pitchDown"
};

QString mm(double length)
{
    // Six significant digits hide the rounding noise of sums: 202.50000000000003 is shown as 202.5
    // mm.
    return QString::number(length, 'g', 6) + QStringLiteral(" mm");
}

// The first label starts at the margin and each next one a pitch further; the last must end on
// the paper, and none may reach into the next.
void checkFits(const DefinitionReader& reader, const Run& run, const QString& paperName)
{
    const QString size = QLatin1String(run.sizeKey);
    const QString pitch = QLatin1String(run.pitchKey);
    // A single label has no neighbour, so its pitch does not matter. The small tolerance lets
    // labels touch when pitch and size are equal but for rounding.
    if (run.count > 1 && run.size > run.pitch + 1e-9)
        reader.fail(QStringLiteral("\"%1\" of \"labels\" is %2, less than a label's %3 of %4, so the labels would "
                                   "overlap")
                        .arg(pitch, mm(run.pitch), size, mm(run.size)));
    // Three labels of 63.5 at a pitch of 66 from a margin of 7 end at 7 + 2 * 66 + 63.5 = 202.5,
    // which fits the 210 of A4.
    const double end = run.margin + (run.count - 1) * run.pitch + run.size;
    if (end > run.paper + 1e-9)
        reader.fail(QStringLiteral("\"%1\" of \"labels\" does not fit the paper: %2 labels of %3 %4 at a pitch of %5 "
                                   "from a margin of %6 end at %7, beyond the %8 %4 of %9")
                        .arg(run.count > 1 ? pitch : size, QString::number(run.count), mm(run.size), size,
                             mm(run.pitch), mm(run.margin), mm(end), mm(run.paper), paperName));
}

} // namespace

// Keys that are absent keep the values a new LabelSheet starts with.
LabelSheet readLabelSheet(const DefinitionReader& reader, const QJsonObject& labels)
{
    const QString where = QStringLiteral("\"labels\"");
    reader.onlyKeys(
        labels, where,
        {"paper", "across", "down", "marginLeft", "marginTop", "width", "height", "pitchAcross", "pitchDown"});
    LabelSheet sheet;
    sheet.paper = reader.text(labels, "paper", where, false, sheet.paper);
    // The comparison minds case, so "a4" is refused.
    const auto paper = std::find_if(Papers.begin(), Papers.end(),
                                    [&](const auto& known) { return sheet.paper == QLatin1String(known.first); });
    if (paper == Papers.end())
        reader.fail(
            QStringLiteral("\"paper\" of \"labels\" is \"%1\", not one of A4, A5, A3, Letter, Legal").arg(sheet.paper));
    // Upright size; a definition has no key to turn the paper.
    const QSizeF paperSize = QPageSize(paper->second).size(QPageSize::Millimeter);
    sheet.paperWidth = paperSize.width();
    sheet.paperHeight = paperSize.height();
    const QString millimetres = QStringLiteral("millimetres");
    // At least one each way, which also keeps LabelPainter's division by the labels across from
    // dividing by zero.
    sheet.across = reader.whole(labels, "across", where, sheet.across, 1, 50);
    sheet.down = reader.whole(labels, "down", where, sheet.down, 1, 50);
    sheet.marginLeft = reader.number(labels, "marginLeft", where, sheet.marginLeft, 0, 1000, millimetres);
    sheet.marginTop = reader.number(labels, "marginTop", where, sheet.marginTop, 0, 1000, millimetres);
    sheet.labelWidth = reader.number(labels, "width", where, sheet.labelWidth, 10, 1000, millimetres);
    sheet.labelHeight = reader.number(labels, "height", where, sheet.labelHeight, 10, 1000, millimetres);
    sheet.pitchAcross = reader.number(labels, "pitchAcross", where, sheet.pitchAcross, 10, 1000, millimetres);
    sheet.pitchDown = reader.number(labels, "pitchDown", where, sheet.pitchDown, 10, 1000, millimetres);
    // Done after all values are read, because given values mix with defaults: a definition that
    // sets only "across" can still overrun the paper with the default pitch.
    checkFits(
        reader,
        {sheet.across, sheet.marginLeft, sheet.labelWidth, sheet.pitchAcross, sheet.paperWidth, "width", "pitchAcross"},
        sheet.paper);
    checkFits(
        reader,
        {sheet.down, sheet.marginTop, sheet.labelHeight, sheet.pitchDown, sheet.paperHeight, "height", "pitchDown"},
        sheet.paper);
    return sheet;
}

} // namespace reportengine
