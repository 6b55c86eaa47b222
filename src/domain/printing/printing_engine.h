#pragma once

// The contracts of the print queue: renderers turn a job into printer bytes, transports hand
// bytes to a printer, and the coordinator announces each step of a job as an event.

#include "domain/printing/printing_models.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

namespace korvane {

// The printer bytes of one rendered job.
class RenderedPrintDocument
{
public:
    explicit RenderedPrintDocument(QByteArray bytes)
        : m_bytes(std::move(bytes))
    { }

    const QByteArray &bytes() const noexcept { return m_bytes; }

private:
    QByteArray m_bytes;
};

// What a transport reports once a printer or spooler accepted the bytes.
struct PrintTransportObservation
{
    // Value name of the transport kind that accepted the bytes.
    QString transport;
    QDateTime acceptedAt;
    // The transport's own facts: host, port, bytes accepted and the like.
    Json details = Json::object();
    // Only a person at the printer can confirm the paper (the cloud relay sets it).
    bool physicalConfirmationRequired = false;

    // {"transport", "acceptedAt", "details", "physicalConfirmationRequired"} in this order.
    Json toJsonObject() const;
    QString toJson() const;
};

// Shared by the coordinator and one running send, so that giving up on a slow send can tell a
// send that never started (safe to retry) from one that may already have put bytes on paper
// (retrying would print twice).
class PrintSendControl
{
public:
    // The transport calls this right before the first byte leaves for the printer or spooler.
    // False when the coordinator already gave up: the send must then stop without writing.
    bool beginHandOver()
    {
        Phase expected = Phase::waiting;
        return m_phase.compare_exchange_strong(expected, Phase::handingOver)
                || expected == Phase::handingOver;
    }
    // The coordinator gives up waiting. True when nothing was handed over, so the send will not
    // write anything any more; false when bytes may have reached the printer.
    bool withdraw()
    {
        Phase expected = Phase::waiting;
        return m_phase.compare_exchange_strong(expected, Phase::withdrawn)
                || expected == Phase::withdrawn;
    }
    bool mayHaveHandedOver() const { return m_phase.load() == Phase::handingOver; }
    bool isWithdrawn() const { return m_phase.load() == Phase::withdrawn; }

private:
    enum class Phase { waiting, handingOver, withdrawn };
    std::atomic<Phase> m_phase { Phase::waiting };
};

// Lays out documents of some kinds and renderer versions. render() reads the job's payload and
// snapshots and throws on data it cannot lay out; it waits on nothing. The coordinator awaits
// renderAsync(), which a renderer overrides when it has to wait (for a font to load, for a long
// page drawn on a worker thread); by default it is render().
class PrintRenderer
{
public:
    virtual ~PrintRenderer() = default;

    virtual bool supports(PrintDocumentKind kind, const QString &rendererVersion) const = 0;
    virtual RenderedPrintDocument render(const PrintJobRecord &job) const = 0;
    virtual QCoro::Task<RenderedPrintDocument> renderAsync(PrintJobRecord job) const
    {
        co_return render(job);
    }
};

// Drives one or more kinds of printer connection. send() finishes once the bytes (all copies)
// were accepted, or throws: a PrintTransportException carries the code and flags that decide
// what becomes of the job; any other error is classified by its text. `config` is the job's
// transport snapshot configuration. A send calls control->beginHandOver() before its first byte
// leaves and gives up without writing when it answers false (see PrintSendControl).
class PrintTransport
{
public:
    virtual ~PrintTransport() = default;

    virtual bool supports(PrinterTransportKind kind) const = 0;
    virtual QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control) = 0;
};

// One step of a job as the coordinator announces it.
struct PrintCoordinatorEvent
{
    PrintCoordinatorEventType type = PrintCoordinatorEventType::claimed;
    QString message;
    // The job the event is about, so whoever shows it can act on that job.
    QString jobId;

    bool operator==(const PrintCoordinatorEvent &) const = default;
};

} // namespace korvane
