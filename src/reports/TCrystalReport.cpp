/*
 * The engine's control is created along with the report object, before useScanletReportFolder
 * runs. Later writes pass unchanged through whichever backend is held, and what it throws reaches
 * the caller.
 */
#include "reports/TCrystalReport.h"

#include "scanlet/ScanletReports.h"

#include <QWidget>

namespace
{

class EngineBackend final : public TCrystalReport::Backend
{
  public:
    explicit EngineBackend(QWidget* owner) : m_control(owner) {}
    void setPropertyByDispId(std::int32_t dispId, const TCrystalReport::Value& value) override
    {
        m_control.setPropertyByDispId(dispId, value);
    }

  private:
    reportengine::ReportControl m_control;
};

} // namespace

TCrystalReport::TCrystalReport(QWidget* owner) : QObject(owner), m_backend(std::make_unique<EngineBackend>(owner))
{
    scanlet::useScanletReportFolder();
}

TCrystalReport::~TCrystalReport() = default;

void TCrystalReport::setPropertyByDispId(std::int32_t dispId, const Value& value)
{
    m_backend->setPropertyByDispId(dispId, value);
}

void TCrystalReport::setBackend(std::unique_ptr<Backend> backend)
{
    // The replaced backend is destroyed here; the new one must not be null, because writes
    // dereference it without a check.
    m_backend = std::move(backend);
}
