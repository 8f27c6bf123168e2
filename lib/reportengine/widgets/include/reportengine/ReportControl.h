#pragma once

#include "reportengine/ReportRunner.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <variant>

class QWidget;

namespace reportengine
{

// A property value as an automation client writes it.
using PropertyValue = std::variant<std::u16string, std::uint32_t, std::int16_t>;

// The report control: properties written by dispatch id; writing 1 to Action runs the report.
// A write of the wrong type, to an unknown id, or a run that fails throws ReportError.
class ReportControl : public QObject
{
    Q_OBJECT
  public:
    enum DispId : std::int32_t {
        ReportFileName = 3,    // UTF-16 text
        SelectionFormula = 13, // UTF-16 text
        Action = 17,           // signed 16-bit; 1 runs the report
        Destination = 24,      // unsigned 32-bit: 0 preview window, 1 default printer, 2 file
        ReportTitle = 111,     // UTF-16 text
    };

    // Preview windows belong to previewOwner, so they close with it.
    explicit ReportControl(QWidget* previewOwner = nullptr, QObject* parent = nullptr);

    void setPropertyByDispId(std::int32_t dispId, const PropertyValue& value);

    // For callers that are not automation clients: the file for destination 2.
    void setOutputFile(const QString& fileName) { m_request.outputFile = fileName; }
    const ReportRequest& request() const { return m_request; }
    PreviewWindow* lastPreview() const;

  signals:
    // A preview window wrote an export, to this file.
    void exported(const QString& fileName);

  private:
    QWidget* m_previewOwner;
    ReportRequest m_request;
    QPointer<PreviewWindow> m_lastPreview;
};

} // namespace reportengine
