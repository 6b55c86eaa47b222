/*
 * Records SMS attempts in a database table and finds those whose outcome is unknown. A row is
 * inserted once and later changes status by its id. For recovery, resetStuckJobs() has to run
 * before getUnknownLogs(), which reads just the status that the former sets.
 */
#include "infrastructure/notifications/sms_log_repository.h"

#include "infrastructure/database/gateway/db_gateway.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSmsLog, "korvane.sms_log")

namespace korvane {
namespace {

void smsLogConsole(const char *operation, const std::exception &error)
{
    // Both values go in through one arg() call, so a "%1" inside the error text is not filled in
    // as a placeholder.
    qCWarning(lcSmsLog).noquote() << QStringLiteral("⚠️ SmsLogRepository.%1 error: %2")
                                             .arg(QLatin1String(operation),
                                                  QString::fromUtf8(error.what()));
}

} // namespace

SmsLogRepository::SmsLogRepository(std::shared_ptr<DbGateway> db)
    : m_db(std::move(db))
{ }

void SmsLogRepository::insertLog(const SmsLogEntry &entry)
{
    try {
        m_db->insert(QStringLiteral("sms_logs"), entry.toMap());
    } catch (const std::exception &error) {
        smsLogConsole("insertLog", error);
    }
}

void SmsLogRepository::updateStatus(const QString &id,
                                    SmsLogStatus status,
                                    std::optional<QDateTime> sentAt,
                                    std::optional<QString> errorMessage)
{
    // Only the values given enter the update: a failure reported without a time leaves the stored
    // sent_at as it was.
    Json values = Json::object();
    values["status"] = toText(status);
    if (sentAt)
        values["sent_at"] = json::toIso8601(*sentAt);
    if (errorMessage)
        values["error_message"] = *errorMessage;
    try {
        m_db->update(QStringLiteral("sms_logs"), values, QStringLiteral("id = ?"), { Json(id) });
    } catch (const std::exception &error) {
        smsLogConsole("updateStatus", error);
    }
}

void SmsLogRepository::resetStuckJobs()
{
    try {
        // Takes every `sending` row whatever its age, so a call during a live send would mark that
        // one too.
        m_db->rawUpdate(QStringLiteral(
                "UPDATE sms_logs SET status = 'interrupted' WHERE status = 'sending'"));
    } catch (const std::exception &error) {
        smsLogConsole("resetStuckJobs", error);
    }
}

QList<SmsLogEntry> SmsLogRepository::getUnknownLogs()
{
    QList<SmsLogEntry> entries;
    try {
        const Rows rows = m_db->rawQuery(QStringLiteral(
                "SELECT * FROM sms_logs WHERE status = 'interrupted' ORDER BY created_at ASC"));
        for (const Json &row : rows)
            entries << SmsLogEntry::fromMap(row);
    } catch (const std::exception &error) {
        smsLogConsole("getUnknownLogs", error);
        // A row that fails to decode also discards the entries read before it, so a caller gets
        // the whole list or none.
        return {};
    }
    return entries;
}

} // namespace korvane
