#pragma once

#include "domain/hardware/payment_terminal_adapter.h"
#include "platform/async/timer_source.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// The POS bridge program: one JSON request line and one JSON reply line on a new TCP
// connection per call, closed again before the call returns.
class TcpPaymentTerminalAdapter final : public IPaymentTerminalAdapter
{
public:
    static constexpr int kConnectLimitMs = 5'000;
    static constexpr int kProbeReplyLimitMs = 10'000;
    static constexpr int kSaleReplyLimitMs = 90'000;

    TcpPaymentTerminalAdapter(QString host,
                              int port,
                              QString vendor,
                              QString protocol,
                              TimerSource &timers = TimerSource::system());

    // Fails with POS_PROBE_FAILED.
    QCoro::Task<TerminalCapabilities> probe() override;
    // Fails with POS_BRIDGE_FAILED, or POS_INVALID_RESPONSE for an approval without a code.
    QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) override;

    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &vendor() const { return m_vendor; }
    const QString &protocol() const { return m_protocol; }

private:
    // The first reply line of one exchange; throws AppError with the system's description.
    QCoro::Task<QByteArray> send(QByteArray requestLine, int replyLimitMs);

    QString m_host;
    int m_port;
    QString m_vendor;
    QString m_protocol;
    TimerSource *m_timers;
};

} // namespace korvane
