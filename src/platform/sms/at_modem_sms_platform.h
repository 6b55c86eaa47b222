#pragma once

#include "platform/async/completer.h"
#include "platform/sms/sms_platform.h"

#include <QList>

#include <functional>

namespace korvane {

class TimerSource;

// How long the modem may take: an ordinary command's final answer, and the network's answer to
// one part of a message.
struct AtModemTimeouts
{
    int commandMs = 5000;
    int sendMs = 60000;
};

// The SIM sender of a Linux workstation: a GSM/LTE modem (a USB stick with the shop's SIM) spoken
// to with AT commands on its serial port, in PDU mode. The port is read at every call from the
// "sms_modem_port" preference, so a modem chosen in the settings is used at once; none chosen
// means no SIM. One dialogue at a time runs on the port; each opens and closes it, so a modem
// plugged in again is found at the next send.
class AtModemSmsPlatform final : public SmsPlatform
{
public:
    // `portName` answers the chosen port, empty for none; by default the preference.
    explicit AtModemSmsPlatform(std::function<QString()> portName = {}, AtModemTimeouts timeouts = {},
                                TimerSource *timers = nullptr);
    ~AtModemSmsPlatform() override;

    // True once the modem took every part; false when it refused one. A port that cannot be
    // opened, no modem chosen or a modem that stays silent is thrown.
    QCoro::Task<std::optional<bool>>
    sendSmsViaSim(QString phone, QString message, std::optional<int> subscriptionId) override;
    // The modem's SIM with its operator's name; an empty list when the modem has no SIM, none
    // when no modem is chosen. A modem that cannot be reached is thrown.
    QCoro::Task<std::optional<QList<SmsSimCard>>> getSmsSimCards() override;
    // A desktop asks for no SMS permission: it may send once a modem is chosen.
    bool hasPermission(SmsPermission permission) const override;
    QCoro::Task<std::optional<bool>> requestPermission(SmsPermission permission) override;
    bool isAndroid() const override { return false; }

    // The preference holding the chosen modem's port name.
    static inline const QString kModemPortKey = QStringLiteral("sms_modem_port");
    // The port that preference names, trimmed; empty when none is chosen.
    static QString chosenPort();
    // The subscription id of the modem's one SIM.
    static constexpr int kSubscriptionId = 1;

private:
    QCoro::Task<> waitForTurn();
    void releaseTurn();

    std::function<QString()> m_portName;
    AtModemTimeouts m_timeouts;
    TimerSource *m_timers;
    bool m_busy = false;
    QList<Completer<>> m_waiting;
    quint8 m_reference = 0;
};

} // namespace korvane
