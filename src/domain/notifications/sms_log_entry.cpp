#include "domain/notifications/notification_services.h"

#include "platform/clock/clock.h"

#include <array>

namespace korvane {
namespace {

const std::array<std::pair<SmsLogStatus, const char *>, 7> kSmsLogStatusTexts { {
        { SmsLogStatus::pending, "pending" },
        { SmsLogStatus::sending, "sending" },
        { SmsLogStatus::sent, "sent" },
        { SmsLogStatus::failed, "failed" },
        { SmsLogStatus::cancelled, "cancelled" },
        { SmsLogStatus::interrupted, "interrupted" },
        { SmsLogStatus::unknown, "unknown" },
} };

} // namespace

QString toText(SmsLogStatus status)
{
    for (const auto &[value, text] : kSmsLogStatusTexts) {
        if (value == status)
            return QString::fromLatin1(text);
    }
    return QStringLiteral("pending");
}

SmsLogStatus smsLogStatusFromValue(const QString &text)
{
    for (const auto &[value, stored] : kSmsLogStatusTexts) {
        if (text == QLatin1String(stored))
            return value;
    }
    return SmsLogStatus::pending;
}

SmsLogEntry SmsLogEntry::fromMap(const Json &row)
{
    SmsLogEntry entry;
    entry.id = json::text(row, "id");
    entry.phone = json::text(row, "phone");
    entry.eventType = json::text(row, "event_type", QStringLiteral("unknown"));
    entry.message = json::text(row, "message");
    entry.status = row.contains("status") && !row["status"].is_null()
            ? smsLogStatusFromValue(json::text(row, "status"))
            : SmsLogStatus::pending;
    const auto created = row.find("created_at");
    entry.createdAt = (created != row.end() ? json::readDateTime(*created) : std::nullopt)
                              .value_or(Clock::instance().now());
    if (const auto sent = row.find("sent_at"); sent != row.end() && !sent->is_null())
        entry.sentAt = json::readDateTime(*sent);
    if (const auto error = row.find("error_message"); error != row.end() && !error->is_null())
        entry.errorMessage = json::text(row, "error_message");
    const auto retries = row.find("retry_count");
    if (retries != row.end() && retries->is_number())
        entry.retryCount = int(retries->get<double>());
    else
        entry.retryCount = json::text(row, "retry_count").trimmed().toInt();
    return entry;
}

Json SmsLogEntry::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["phone"] = phone;
    row["event_type"] = eventType;
    row["message"] = message;
    row["status"] = toText(status);
    row["created_at"] = json::toIso8601(createdAt);
    row["sent_at"] = sentAt ? Json(json::toIso8601(*sentAt)) : Json();
    row["error_message"] = errorMessage ? Json(*errorMessage) : Json();
    row["retry_count"] = retryCount;
    return row;
}

QString SmsLogEntry::toString() const
{
    return QStringLiteral("SmsLogEntry(%1, %2, %3)").arg(id, eventType, toText(status));
}

} // namespace korvane
