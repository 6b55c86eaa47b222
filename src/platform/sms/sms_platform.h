#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One SIM card of the host, as the native SMS sender lists it.
struct SmsSimCard
{
    int subscriptionId = 0;
    int simSlotIndex = 0;
    QString displayName;

    bool operator==(const SmsSimCard &) const = default;
};

enum class SmsPermission { sms, phone };

// The host's SIM sender (the "korvane/sms_sender" channel) and the permissions it needs.
class SmsPlatform
{
public:
    virtual ~SmsPlatform() = default;

    // True when the SIM accepted the message; false or none otherwise. A failure of the channel
    // itself is thrown.
    virtual QCoro::Task<std::optional<bool>>
    sendSmsViaSim(QString phone, QString message, std::optional<int> subscriptionId) = 0;
    virtual QCoro::Task<std::optional<QList<SmsSimCard>>> getSmsSimCards() = 0;
    virtual bool hasPermission(SmsPermission permission) const = 0;
    // Whether the user granted it; none when the platform gave no answer.
    virtual QCoro::Task<std::optional<bool>> requestPermission(SmsPermission permission) = 0;
    // Whether the host is an Android device, the only kind that sends through its SIM.
    virtual bool isAndroid() const = 0;
};

// The desktop has no SIM: every call fails at once, no cards, no permissions.
class UnavailableSmsPlatform final : public SmsPlatform
{
public:
    QCoro::Task<std::optional<bool>>
    sendSmsViaSim(QString phone, QString message, std::optional<int> subscriptionId) override;
    QCoro::Task<std::optional<QList<SmsSimCard>>> getSmsSimCards() override;
    bool hasPermission(SmsPermission) const override { return false; }
    QCoro::Task<std::optional<bool>> requestPermission(SmsPermission permission) override;
    bool isAndroid() const override { return false; }
};

} // namespace korvane
