#pragma once

// The five ways print bytes reach a printer: raw TCP, the print spooler, Bluetooth, a printer
// built into the device and the cloud relay to another workstation's printer. Each one hands the
// bytes of all copies over or throws a PrintTransportException whose flags say whether a retry
// may help and whether paper may already have come out.

#include "domain/printing/printing_engine.h"
#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "platform/async/timer_source.h"

#include <functional>
#include <memory>

class QTcpSocket;

namespace korvane {

// Waits until `done` holds for the socket, failing on a socket error, on the peer closing and
// when `ms` pass first (timers from `timers`, the event loop's when null).
QCoro::Task<bool> waitForSocket(QTcpSocket *socket, TimerSource *timers, int ms, std::function<bool()> done);
// Ends a raw printer connection once every byte is written: false when the printer dropped the
// connection instead of taking the end (part of the document may be lost). A printer that
// keeps its connection open past the wait counts as having taken it, all it can say.
QCoro::Task<bool> endTakenWhole(QTcpSocket *socket, TimerSource *timers);

class TcpPrintTransport final : public PrintTransport
{
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kFlushTimeoutMs = 5000;
    // How long a printer may take to answer the end of a job.
    static constexpr int kEndAnswerMs = 2000;

    explicit TcpPrintTransport(TimerSource *timers = nullptr,
                               int connectTimeoutMs = kConnectTimeoutMs,
                               int flushTimeoutMs = kFlushTimeoutMs);

    bool supports(PrinterTransportKind kind) const override;
    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) override;

private:
    TimerSource *m_timers;
    int m_connectTimeoutMs;
    int m_flushTimeoutMs;
};

// Sends of one kind that must never overlap, across every instance of the process (the print
// queue and the shared-hardware worker alike): each waits for the one before it.
class PrintSendChain
{
public:
    PrintSendChain();

    // Runs `turn` once every earlier send has finished, with `limitMs` counted from the start of
    // its turn. Past the limit the wait ends with `onTimeout(mayHaveHandedOver)`; the turn runs
    // on, but the chain moves on to the next send.
    QCoro::Task<PrintTransportObservation>
    run(std::function<QCoro::Task<PrintTransportObservation>()> turn,
        int limitMs,
        TimerSource *timers,
        std::shared_ptr<PrintSendControl> control,
        std::function<PrintTransportException(bool mayHaveHandedOver)> onTimeout);

private:
    struct Link;
    std::shared_ptr<Link> m_last;
};

class WindowsSpoolerPrintTransport final : public PrintTransport
{
public:
    static constexpr int kTurnLimitMs = 15000;
    using RawPrint = std::function<QCoro::Task<RawPrintOutcome>(QString printerName, QByteArray bytes)>;

    // Prints through the process-wide bridge.
    explicit WindowsSpoolerPrintTransport(TimerSource *timers = nullptr);
    explicit WindowsSpoolerPrintTransport(RawPrint print, TimerSource *timers = nullptr);

    bool supports(PrinterTransportKind kind) const override;
    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) override;

    static PrintSendChain &spoolerChain();

private:
    RawPrint m_print;
    TimerSource *m_timers;
};

class BluetoothPrintTransport final : public PrintTransport
{
public:
    static constexpr int kTurnLimitMs = 15000;
    using Connect = std::function<QCoro::Task<bool>(QString address)>;
    using Print = std::function<QCoro::Task<bool>(QByteArray bytes)>;

    explicit BluetoothPrintTransport(TimerSource *timers = nullptr);
    BluetoothPrintTransport(Connect connect, Print print, TimerSource *timers = nullptr);

    bool supports(PrinterTransportKind kind) const override;
    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) override;

    static PrintSendChain &bluetoothChain();

private:
    Connect m_connect;
    Print m_print;
    TimerSource *m_timers;
};

class EmbeddedPrintTransport final : public PrintTransport
{
public:
    using Print = std::function<QCoro::Task<bool>(QByteArray bytes)>;

    EmbeddedPrintTransport();
    explicit EmbeddedPrintTransport(Print print);

    bool supports(PrinterTransportKind kind) const override;
    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) override;

private:
    Print m_print;
};

class CloudRelayPrintTransport final : public PrintTransport
{
public:
    // Creates the remote job and answers its id; the job id is the idempotency key.
    using QueuePrint = std::function<QCoro::Task<QString>(
            QString hardwareId, QString operation, QByteArray bytes, int copies, QString idempotencyKey)>;

    explicit CloudRelayPrintTransport(QueuePrint queuePrint);

    bool supports(PrinterTransportKind kind) const override;
    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) override;

private:
    QueuePrint m_queuePrint;
};

} // namespace korvane
