/*
 * Collects a report request one property at a time and runs it. Each write arrives as a dispatch
 * id with a variant value, is checked for its exact type and is stored in m_request. Writing 1 to
 * Action hands the gathered request to runReport, so the other properties have to be written
 * before it. Nothing here clears the request afterwards: a second run reuses whatever was not
 * written again.
 */
#include "reportengine/ReportControl.h"

#include "Fail.h"
#include "reportengine/PreviewWindow.h"

namespace reportengine
{
namespace
{

QString typeName(const PropertyValue& value)
{
    // The index follows the order of PropertyValue's alternatives; reordering them would misname
    // types in the messages without a compile error.
    switch (value.index()) {
    case 0:
        return QStringLiteral("UTF-16 text");
    case 1:
        return QStringLiteral("an unsigned 32-bit integer");
    default:
        return QStringLiteral("a signed 16-bit integer");
    }
}

template <typename T>
const T& as(const PropertyValue& value, const char* property, std::int32_t dispId, const char* wanted)
{
    // Only the exact type matches, nothing is converted: a 32-bit 1 written to Action fails
    // instead of being narrowed.
    if (const T* typed = std::get_if<T>(&value))
        return *typed;
    fail(QStringLiteral("The report control's property %1 (dispatch id %2) takes %3, not %4.")
             .arg(QLatin1String(property), QString::number(dispId), QLatin1String(wanted), typeName(value)));
}

QString text(const std::u16string& value)
{
    return QString::fromUtf16(value.data(), qsizetype(value.size()));
}

} // namespace

ReportControl::ReportControl(QWidget* previewOwner, QObject* parent) : QObject(parent), m_previewOwner(previewOwner) {}

PreviewWindow* ReportControl::lastPreview() const
{
    return m_lastPreview;
}

void ReportControl::setPropertyByDispId(std::int32_t dispId, const PropertyValue& value)
{
    switch (dispId) {
    case ReportFileName:
        m_request.definition = text(as<std::u16string>(value, "ReportFileName", dispId, "UTF-16 text"));
        return;
    case ReportTitle:
        m_request.title = text(as<std::u16string>(value, "ReportTitle", dispId, "UTF-16 text"));
        return;
    case SelectionFormula:
        m_request.selectionFormula = text(as<std::u16string>(value, "SelectionFormula", dispId, "UTF-16 text"));
        return;
    case Destination: {
        const std::uint32_t destination = as<std::uint32_t>(value, "Destination", dispId, "an unsigned 32-bit integer");
        if (destination > std::uint32_t(Destination::File))
            fail(QStringLiteral("The destination %1 is not one of 0 (preview window), 1 (default printer), "
                                "2 (file).")
                     .arg(destination));
        // Unqualified, the name here would mean the dispatch id of the case label. The cast relies
        // on the range check above: 2 passes, 3 has already failed.
        m_request.destination = reportengine::Destination(destination);
        return;
    }
    case Action: {
        const std::int16_t action = as<std::int16_t>(value, "Action", dispId, "a signed 16-bit integer");
        if (action != 1)
            fail(QStringLiteral("The action %1 is not supported; write 1 to run the report.").arg(action));
        // On a null result m_lastPreview still refers to the preview of an earlier run, if there
        // was one.
        if (PreviewWindow* preview = runReport(m_request, m_previewOwner)) {
            m_lastPreview = preview;
            connect(preview, &PreviewWindow::exported, this, &ReportControl::exported);
        }
        return;
    }
    default:
        fail(QStringLiteral("The report control has no property with dispatch id %1.").arg(dispId));
    }
}

} // namespace reportengine
