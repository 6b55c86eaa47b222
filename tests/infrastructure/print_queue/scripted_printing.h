#pragma once

#include "domain/printing/printing_engine.h"
#include "platform/async/completer.h"
#include "platform/clock/clock.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

namespace korvane::test {

// A renderer that accepts the listed versions and answers the job's payload text as its bytes,
// or throws what it was told to.
class ScriptedRenderer final : public PrintRenderer
{
public:
    explicit ScriptedRenderer(QStringList versions = { QStringLiteral("escpos-v1") })
        : m_versions(std::move(versions))
    { }

    bool supports(PrintDocumentKind, const QString &version) const override
    {
        return m_versions.contains(version);
    }
    RenderedPrintDocument render(const PrintJobRecord &job) const override
    {
        if (failure)
            std::rethrow_exception(failure);
        return RenderedPrintDocument(job.payloadJson.toUtf8());
    }

    std::exception_ptr failure;

private:
    QStringList m_versions;
};

// A transport whose sends do what the test says: accept at once, throw, or wait until released
// (after handing bytes over or before).
class ScriptedTransport final : public PrintTransport
{
public:
    enum class Mode { accept, fail, waitBeforeHandOver, waitAfterHandOver };

    explicit ScriptedTransport(PrinterTransportKind kind = PrinterTransportKind::tcp)
        : m_kind(kind)
    { }
    ~ScriptedTransport() override { releaseAll(); }

    bool supports(PrinterTransportKind kind) const override { return kind == m_kind; }

    QCoro::Task<PrintTransportObservation>
    send(QByteArray bytes, Json, int copies, std::shared_ptr<PrintSendControl> control) override
    {
        sent.push_back(bytes.repeated(copies));
        if (mode == Mode::fail)
            std::rethrow_exception(failure);
        if (mode == Mode::waitAfterHandOver)
            control->beginHandOver();
        if (mode != Mode::accept) {
            Completer<> release;
            m_waiting.push_back(release);
            co_await release.future();
            if (!control->beginHandOver())
                throw PrintTransportException(QStringLiteral("withdrawn"),
                                              QStringLiteral("geri çekildi"));
        }
        PrintTransportObservation observation;
        observation.transport = toName(m_kind);
        observation.acceptedAt = Clock::instance().now();
        observation.details = Json { { "bytes", bytes.size() * copies } };
        co_return observation;
    }

    // Lets every waiting send go on.
    void releaseAll()
    {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto &release : waiting)
            release.complete();
    }
    int waitingCount() const { return int(m_waiting.size()); }

    Mode mode = Mode::accept;
    std::exception_ptr failure;
    std::vector<QByteArray> sent;

private:
    PrinterTransportKind m_kind;
    std::vector<Completer<>> m_waiting;
};

} // namespace korvane::test
