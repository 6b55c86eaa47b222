#pragma once

#include "domain/notifications/notification_services.h"

namespace korvane {

// What the notification subsystem's parts answer until that subsystem installs its own: a shop
// with neither SMS nor WhatsApp set up. No template applies, nothing is sent and nothing is
// logged, so a reminder ends as "not delivered" and says where to set the channels up.
class UnconfiguredTemplateResolver final : public ITemplateResolver
{
public:
    std::optional<QString> resolveSms(const Settings &, const TemplateVariables &) const override;
    std::optional<QString>
    resolveWhatsApp(const QString &, const Settings &, const TemplateVariables &) const override;
};

class UnconfiguredSmsService final : public ISmsService
{
public:
    QCoro::Task<bool> sendSms(QString phone, QString text) override;
};

class UnconfiguredSmsLog final : public ISmsLogRepository
{
public:
    void insertLog(const SmsLogEntry &) override { }
    void updateStatus(const QString &,
                      SmsLogStatus,
                      std::optional<QDateTime>,
                      std::optional<QString>) override
    { }
};

} // namespace korvane
