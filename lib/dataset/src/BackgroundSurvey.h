#pragma once

#include "SqlTable.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace dataset
{

// Counts a table and finds its landmarks on a thread and a connection of its own, so that a
// table of millions of rows opens and moves at once while it is counted. The result (or the
// error's text) reaches done through context's event loop; destroying the survey calls it off
// and waits for its thread, and done is then never called.
class BackgroundSurvey
{
  public:
    using Done = std::function<void(const std::optional<TableSurvey>& survey, const QString& error)>;

    BackgroundSurvey(QObject* context, const QString& alias, const QString& tableFileName, const TableSurveySql& sql,
                     const QString& tableName, Done done);
    ~BackgroundSurvey();
    BackgroundSurvey(const BackgroundSurvey&) = delete;
    BackgroundSurvey& operator=(const BackgroundSurvey&) = delete;

  private:
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<QThread> m_thread;
};

} // namespace dataset
