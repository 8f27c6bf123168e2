/*
 * Forwards property writes to a replaceable backend; the default one owns an engine control and
 * relays its export signal through the wrapper.
 */
#include "reports/TCrystalReport.h"

#include "scanlet/ScanletReports.h"

#include <QWidget>

namespace
{

class EngineBackend final : public TCrystalReport::Backend
{
  public:
    EngineBackend(QWidget* owner, TCrystalReport* report) : m_control(owner)
    {
        // The connection ends with m_control, so replacing this backend also stops its relayed
        // exports.
        QObject::connect(&m_control, &reportengine::ReportControl::exported, report, &TCrystalReport::exported);
    }
    void setPropertyByDispId(std::int32_t dispId, const TCrystalReport::Value& value) override
    {
        m_control.setPropertyByDispId(dispId, value);
    }

  private:
    reportengine::ReportControl m_control;
};

} // namespace

TCrystalReport::TCrystalReport(QWidget* owner) : QObject(owner), m_backend(std::make_unique<EngineBackend>(owner, this))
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
    // Destroys the previous backend at once; the new one must not be null, since the next write
    // dereferences it.
    m_backend = std::move(backend);
}
