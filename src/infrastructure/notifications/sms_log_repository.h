#pragma once

#include "domain/notifications/notification_services.h"

#include <QList>

#include <memory>

namespace korvane {

class DbGateway;

// The delivery log `sms_logs`. Statements go through the gateway, so the maintenance cut-off and
// a restore hold them like every other write; no operation throws: a failure is a console line
// and the caller carries on (a failed read gives an empty list).
class SmsLogRepository final : public ISmsLogRepository
{
public:
    explicit SmsLogRepository(std::shared_ptr<DbGateway> db);

    void insertLog(const SmsLogEntry &entry) override;
    void updateStatus(const QString &id,
                      SmsLogStatus status,
                      std::optional<QDateTime> sentAt = std::nullopt,
                      std::optional<QString> errorMessage = std::nullopt) override;
    // Rows a stopped program left `sending` become `interrupted`.
    void resetStuckJobs();
    // The `interrupted` rows, oldest first.
    QList<SmsLogEntry> getUnknownLogs();

private:
    std::shared_ptr<DbGateway> m_db;
};

} // namespace korvane
