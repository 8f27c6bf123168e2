#pragma once

#include "reportengine/ReportControl.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QWidget;

// The report control on the main window. The tool only writes properties by dispatch id;
// each write goes to a backend, the engine's control unless a test puts a recorder in.
class TCrystalReport : public QObject
{
    Q_OBJECT
  public:
    using Value = reportengine::PropertyValue;

    enum DispId : std::int32_t {
        ReportFileName = reportengine::ReportControl::ReportFileName,
        ReportTitle = reportengine::ReportControl::ReportTitle,
        Destination = reportengine::ReportControl::Destination,
        SelectionFormula = reportengine::ReportControl::SelectionFormula,
        Action = reportengine::ReportControl::Action,
    };

    class Backend
    {
      public:
        virtual ~Backend() = default;
        // Throws, with the engine's text, when the write is refused.
        virtual void setPropertyByDispId(std::int32_t dispId, const Value& value) = 0;
    };

    explicit TCrystalReport(QWidget* owner);
    ~TCrystalReport() override;

    void setPropertyByDispId(std::int32_t dispId, const Value& value);
    void setBackend(std::unique_ptr<Backend> backend);

  signals:
    // A preview window of the engine wrote an export, to this file.
    void exported(const QString& fileName);

  private:
    std::unique_ptr<Backend> m_backend;
};
