#include "platform/sms/sms_platform.h"

#include "platform/errors/app_error.h"

namespace korvane {

QCoro::Task<std::optional<bool>>
UnavailableSmsPlatform::sendSmsViaSim(QString, QString, std::optional<int>)
{
    throw AppError(QStringLiteral("SMS gönderici bu cihazda kullanılamıyor."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<SmsSimCard>>> UnavailableSmsPlatform::getSmsSimCards()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> UnavailableSmsPlatform::requestPermission(SmsPermission)
{
    co_return false;
}

} // namespace korvane
