#pragma once

#include "domain/hardware/payment_terminal_adapter.h"
#include "platform/async/timer_source.h"
#include "platform/serial/serial_port.h"

#include <QString>

namespace korvane {

// A PAX D230 on a serial port: each sale goes as one frame (STX, JSON, ETX, LRC) and the first
// readable reply frame is the terminal's answer. The port is opened for each call and closed
// before it returns. The probe only checks that the port can be opened; it sends nothing.
class SerialPaymentTerminalAdapter final : public IPaymentTerminalAdapter
{
public:
    static constexpr int kSaleReplyLimitMs = 90'000;

    struct Settings
    {
        QString serialPort {};
        int baudRate = 9600;
        // Kept as given; the port is always driven with 8 data bits, 1 stop bit, no parity.
        int dataBits = 8;
        int stopBits = 1;
        QString parity = QStringLiteral("none");
        QString vendor = QStringLiteral("pax");
        QString protocol = QStringLiteral("pax_d230");
    };

    explicit SerialPaymentTerminalAdapter(Settings settings,
                                          TimerSource &timers = TimerSource::system(),
                                          const SerialPortLister &lister = SerialPortLister::system());

    // Fails with POS_PORT_NOT_FOUND or POS_PORT_BUSY.
    QCoro::Task<TerminalCapabilities> probe() override;
    // Fails with POS_SERIAL_ERROR, POS_WRITE_FAILED, POS_TIMEOUT or POS_SERIAL_EXCEPTION.
    QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) override;

    const Settings &settings() const { return m_settings; }

private:
    QCoro::Task<TerminalPaymentResult> saleOnPort(std::shared_ptr<SerialPort> port,
                                                  PaymentRequest request);
    SerialPortSettings lineSettings() const;

    Settings m_settings;
    TimerSource *m_timers;
    const SerialPortLister *m_lister;
};

} // namespace korvane
