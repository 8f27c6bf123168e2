/*
 * Runs a table survey on a thread that the constructor starts. The connection is opened, used and
 * closed inside that thread, because Qt allows a connection only in the thread that made it. Both
 * sides share m_cancelled: the destructor sets it, runSurvey gets its address, and the thread
 * reads it before it queues done.
 */
#include "BackgroundSurvey.h"

#include "dataset/Alias.h"

#include <QThread>

#include <exception>

namespace dataset
{

namespace
{

QString surveyConnectionName()
{
    // Atomic, since surveys on several threads may ask at once and addDatabase replaces a
    // connection of the same name.
    static std::atomic<int> serial{0};
    return QString("dataset.survey.%1").arg(++serial);
}

} // namespace

BackgroundSurvey::BackgroundSurvey(QObject* context, const QString& alias, const QString& tableFileName,
                                   const TableSurveySql& sql, const QString& tableName, Done done)
{
    m_thread.reset(QThread::create([this, context, alias, tableFileName, sql, tableName, done] {
        std::optional<TableSurvey> survey;
        QString error;
        const QString connectionName = surveyConnectionName();
        try {
            QSqlDatabase db = openConnection(alias, tableFileName, connectionName);
            // The inner try keeps a failed survey from skipping closeConnection.
            try {
                survey = runSurvey(db, sql, tableName, &m_cancelled);
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
            }
            closeConnection(db, connectionName);
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        if (m_cancelled)
            return;
        QMetaObject::invokeMethod(
            context, [done, survey, error] { done(survey, error); }, Qt::QueuedConnection);
    }));
    m_thread->start(QThread::LowPriority);
}

BackgroundSurvey::~BackgroundSurvey()
{
    // The flag goes up before the wait, and the wait keeps the members alive while the thread
    // still reads them.
    m_cancelled = true;
    m_thread->wait();
}

} // namespace dataset
