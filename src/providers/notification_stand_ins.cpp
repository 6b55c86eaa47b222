#include "providers/notification_stand_ins.h"

namespace korvane {

std::optional<QString> UnconfiguredTemplateResolver::resolveSms(const Settings &,
                                                                const TemplateVariables &) const
{
    return std::nullopt;
}

std::optional<QString> UnconfiguredTemplateResolver::resolveWhatsApp(
        const QString &, const Settings &, const TemplateVariables &) const
{
    return std::nullopt;
}

QCoro::Task<bool> UnconfiguredSmsService::sendSms(QString, QString)
{
    co_return false;
}

} // namespace korvane
