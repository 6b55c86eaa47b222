/*
 * Prints the jobs queued for this workstation's printers by others. A re-armed timer calls
 * processNow(), which claims one job at a time under a time limit and runs execute() under
 * another. execute() lets printJob() check the job, mark it as started and send it, then reports
 * the outcome through the gateway; reportFailure() turns an exception into a state and an error
 * code. m_processing allows one pass at a time, and m_timer doubles as the running flag. ESC/POS
 * data first goes through withoutDrawerKicks(), which steps over whole commands by the lengths
 * workerCommandLength() gives.
 */
#include "infrastructure/hardware/shared_hardware_worker.h"

#include "platform/async/async.h"
#include "platform/async/completer.h"
#include "platform/errors/diagnostics.h"

#include <QPointer>

#include <cmath>

namespace korvane {

namespace {

// Builds the refusals printJob() throws before anything is sent. `retryable` decides whether the
// job is offered again or ends as failed.
PrintTransportException workerRefusal(const char *code, QString message, bool retryable = false)
{
    return PrintTransportException(QString::fromLatin1(code), std::move(message), retryable, false);
}

PrintTransportException workerInvalidPayload(const char *message)
{
    return workerRefusal("invalid_remote_payload", QString::fromUtf8(message));
}

// The copies of a payload; nullopt for a value outside 1..20 or one that is not a number.
std::optional<int> workerCopies(const Json &payload)
{
    // A payload without a count means one copy.
    if (!payload.contains("copies") || payload["copies"].is_null())
        return 1;
    const Json &value = payload["copies"];
    // Kept in 64 bits until the range check, so a huge number cannot shrink into a valid count. A
    // fraction is truncated first: 2.9 gives 2, while 0.5 gives 0 and is refused.
    qint64 copies = 0;
    if (value.is_number_integer())
        copies = value.get<qint64>();
    else if (value.is_number())
        copies = qint64(std::trunc(value.get<double>()));
    else
        return std::nullopt;
    if (copies < 1 || copies > SharedHardwareWorker::kMaxCopies)
        return std::nullopt;
    return int(copies);
}

// How many bytes an ESC/POS command starting at `at` spans, or 0 when the bytes there are text
// (or a command the filter does not know, whose parameters then pass as they are).
qsizetype workerCommandLength(const QByteArray &b, qsizetype at)
{
    const qsizetype left = b.size() - at;
    // Reads past the end give 0, so a command cut off at the end can still be measured; the result
    // may then exceed what is left, and the caller has to clamp it.
    const auto u = [&](qsizetype i) {
        return at + i < b.size() ? quint8(b[at + i]) : 0u;
    };
    const quint8 lead = u(0);
    // A command needs at least two bytes, so a lone last byte counts as text. The caller relies on
    // this when it reads the second byte.
    if (left < 2)
        return 0;
    const quint8 c = u(1);
    if (lead == 0x1B) {
        switch (c) {
        case '@':
        case '2':
        case '<':
            return 2;
        case 'p':
            return 5;
        case '$':
        case '\\':
            return 4;
        case '*': {
            // Image data follows the five header bytes, one byte per column in modes 0 and 1 and
            // three in the others. For mode 33 with the size bytes 0 and 1 that is 256 columns, so
            // 5 + 256 * 3 = 773. Data must be skipped whole, or image bytes that happen to look
            // like a drawer command would be cut out.
            const qsizetype dots = qsizetype(u(3)) + qsizetype(u(4)) * 256;
            return 5 + dots * (u(2) <= 1 ? 1 : 3);
        }
        default:
            // Other ESC commands are taken to have one parameter byte.
            return 3;
        }
    }
    if (lead == 0x1D) {
        switch (c) {
        case 'v':
            // Eight header bytes, then bytes per row times rows: 48 bytes by 24 rows gives 8 +
            // 1152 = 1160.
            return 8
                    + (qsizetype(u(4)) + qsizetype(u(5)) * 256)
                    * (qsizetype(u(6)) + qsizetype(u(7)) * 256);
        case '(':
            // The two size bytes, low byte first, count what follows them: 3 and 0 give 5 + 3 = 8.
            return 5 + qsizetype(u(3)) + qsizetype(u(4)) * 256;
        case '8':
            return 7 + qsizetype(u(3)) + (qsizetype(u(4)) << 8) + (qsizetype(u(5)) << 16)
                    + (qsizetype(u(6)) << 24);
        case '*':
            return 4 + qsizetype(u(2)) * qsizetype(u(3)) * 8;
        case 'k': {
            // Barcode types from 65 up carry a length byte, while lower ones run to a zero byte
            // that belongs to the command. Type 4 with "ABC" and its zero spans 3 + 3 + 1 = 7
            // bytes.
            if (u(2) >= 65)
                return 4 + qsizetype(u(3));
            qsizetype end = at + 3;
            while (end < b.size() && b[end] != '\0')
                ++end;
            return end + 1 - at;
        }
        case 'V':
            // Cut modes from 65 up take one more parameter byte than the lower ones.
            return u(2) >= 65 ? 4 : 3;
        case 'L':
        case 'W':
        case '$':
        case '\\':
            return 4;
        default:
            return 3;
        }
    }
    if (lead == 0x10 && c == 0x14)
        return 5;
    if (lead == 0x10 && c == 0x04)
        return 3;
    return 0;
}

// A claim that gives up after its limit; a job the server hands out after that is released
// with "retry_wait", so it does not stay claimed by a pass that no longer waits for it.
QCoro::Task<> workerClaimInto(std::shared_ptr<SharedHardwareJobGateway> gateway,
                              Completer<std::optional<ClaimedHardwareJob>> result)
{
    std::optional<ClaimedHardwareJob> job;
    std::exception_ptr error;
    try {
        auto claiming = gateway->claim();
        job = co_await claiming;
    } catch (...) {
        // The error is handed to whoever awaits the completer, which ends that pass through its
        // own handler.
        error = std::current_exception();
    }
    if (error) {
        result.completeError(error);
        co_return;
    }
    // complete() answers false when the time limit has already completed the result. Only a job
    // that arrives that late goes on to be released; an accepted job or an empty answer needs
    // nothing more.
    if (result.complete(job) || !job)
        co_return;
    try {
        auto releasing = gateway->reportResult(
                job->id,
                QStringLiteral("retry_wait"),
                QStringLiteral("claim_timeout"),
                QStringLiteral("İş zamanında alınamadı; yeniden denenecek."));
        co_await releasing;
    } catch (...) {
        // The server's own claim expiry is then the last resort.
    }
}

} // namespace

SharedHardwareWorker::SharedHardwareWorker(std::shared_ptr<SharedHardwareJobGateway> gateway,
                                           DeviceLookup lookup,
                                           OwnerId ownerId,
                                           std::vector<std::shared_ptr<PrintTransport>> transports,
                                           Record record,
                                           int pollMs,
                                           TimerSource *timers)
    : m_gateway(std::move(gateway))
    , m_lookup(std::move(lookup))
    , m_ownerId(std::move(ownerId))
    , m_transports(std::move(transports))
    , m_record(std::move(record))
    , m_pollMs(pollMs)
    , m_timers(timers ? timers : &TimerSource::system())
{ }

void SharedHardwareWorker::start()
{
    if (m_timer)
        return;
    // Armed before the first pass, since m_timer marks the worker as running. The pass is not
    // awaited and keeps the worker alive by itself.
    scheduleNext();
    auto pass = processNow();
    Q_UNUSED(pass);
}

void SharedHardwareWorker::scheduleNext()
{
    const std::weak_ptr<SharedHardwareWorker> weak = weak_from_this();
    m_timer = m_timers->startSingleShot(m_pollMs, [weak] {
        const auto self = weak.lock();
        // The weak reference lets the worker go while a tick waits, and a null m_timer means
        // dispose() was called; in both cases the polling ends here.
        if (!self || !self->m_timer)
            return;
        self->scheduleNext();
        auto pass = self->processNow();
        Q_UNUSED(pass);
    });
}

void SharedHardwareWorker::dispose()
{
    // Ends the polling only; a pass already running goes on with its jobs.
    m_timer.reset();
}

QCoro::Task<> SharedHardwareWorker::processNow()
{
    if (m_processing)
        co_return;
    const auto keepAlive = shared_from_this();
    m_processing = true;
    try {
        for (int i = 0; i < kJobsPerPass; ++i) {
            Completer<std::optional<ClaimedHardwareJob>> claimed;
            // Runs on its own and shares the completer with the timer below, so whichever
            // completes it first decides what the pass sees. It holds the gateway, not the worker,
            // and can therefore still release a late job after the pass has moved on.
            workerClaimInto(m_gateway, claimed);
            const auto limit = m_timers->startSingleShot(
                    kClaimLimitMs, [claimed]() mutable { claimed.complete(std::nullopt); });
            auto waiting = claimed.future();
            const std::optional<ClaimedHardwareJob> job = co_await waiting;
            // No waiting job and an expired claim look the same here, and both end the pass until
            // the next tick.
            if (!job)
                break;
            // execute() takes the job by value and holds the worker itself, so it does not depend
            // on this loop's variables.
            auto executing = withTimeout(execute(*job), kExecuteLimitMs, *m_timers);
            if (!co_await executing)
                break;
        }
    } catch (...) {
        // The next tick starts a new pass.
    }
    m_processing = false;
}

QCoro::Task<PrintTransportObservation> SharedHardwareWorker::printJob(const ClaimedHardwareJob &job)
{
    // The colon is part of the comparison, so owner "A1" does not match "A12:p7"; for "A1:p7" the
    // local id is "p7".
    const QString prefix = m_ownerId() + QLatin1Char(':');
    if (!job.hardwareId.startsWith(prefix))
        throw workerRefusal("hardware_owner_mismatch",
                            QStringLiteral("İş bu cihazın donanımına ait değil."));
    const QString printerId = job.hardwareId.mid(prefix.size());
    const std::optional<PrinterDeviceProfile> printer = m_lookup(printerId);
    // A printer that is itself reached through the cloud is refused, as the job would only be
    // relayed again. The refusal is retryable, since the printer may be added or enabled later.
    if (!printer || !printer->enabled || printer->transport == PrinterTransportKind::cloudRelay)
        throw workerRefusal("local_hardware_unavailable",
                            QStringLiteral("Yerel yazıcı bulunamadı veya devre dışı."),
                            true);
    std::vector<std::shared_ptr<PrintTransport>> supporting;
    for (const auto &transport : m_transports) {
        if (transport->supports(printer->transport))
            supporting.push_back(transport);
    }
    if (supporting.empty())
        throw workerRefusal("local_transport_unavailable",
                            toName(printer->transport)
                                    + QStringLiteral(" bağlantı sürücüsü bulunamadı."));
    const Json &payload = job.payload;
    const std::optional<int> copies = workerCopies(payload);
    if (!payload.contains("bytes_base64") || !payload["bytes_base64"].is_string() || !copies)
        throw workerInvalidPayload("Uzak yazdırma verisi geçersiz.");
    const QByteArray text = payload["bytes_base64"].get<QString>().toLatin1();
    // Without this option Qt skips invalid characters, and damaged data would be printed as
    // something else.
    const auto decoded
            = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ArgumentError(QStringLiteral("Uzak yazdırma verisi Base64 değil."));
    QByteArray bytes = *decoded;
    // The limit applies to the decoded bytes, not to the longer Base64 text.
    if (bytes.isEmpty() || bytes.size() > kMaxPayloadBytes)
        throw workerInvalidPayload("Uzak yazdırma verisi boş veya çok büyük.");
    if (supporting.size() > 1)
        throw StateError(QStringLiteral("Yazıcı türü için birden fazla bağlantı sürücüsü var."));
    // Another workstation's receipt has no business with this workstation's cash drawer.
    if (printer->language == PrinterLanguage::escPos)
        bytes = withoutDrawerKicks(bytes);
    // Comes after all checks and before sending: a refused job is never marked as started, and if
    // the marking fails nothing is printed.
    auto starting = m_gateway->markExecuting(job.id);
    co_await starting;
    auto sending = supporting.front()->send(
            bytes, printer->transportConfig, *copies, std::make_shared<PrintSendControl>());
    co_return co_await sending;
}

QCoro::Task<> SharedHardwareWorker::execute(ClaimedHardwareJob job)
{
    const auto keepAlive = shared_from_this();
    std::optional<PrintTransportObservation> observation;
    std::exception_ptr failure;
    try {
        auto printing = printJob(job);
        observation = co_await printing;
    } catch (...) {
        failure = std::current_exception();
    }
    // co_await is not allowed inside a handler, so the exception is kept and reported from here.
    if (!observation) {
        auto reporting = reportFailure(job, failure);
        co_await reporting;
        co_return;
    }
    const QString state = observation->physicalConfirmationRequired
            ? QStringLiteral("requires_confirmation")
            : QStringLiteral("succeeded");
    // The bytes are on their way to paper: a lost report is sent once more, and never turned
    // into "failed", which would invite the sender to print the job again.
    std::exception_ptr reportError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        reportError = nullptr;
        try {
            auto reporting = m_gateway->reportResult(
                    job.id, state, std::nullopt, std::nullopt, observation->toJsonObject());
            co_await reporting;
            break;
        } catch (...) {
            reportError = std::current_exception();
        }
    }
    // If the first report fails and the second succeeds, the error has been cleared and the job is
    // recorded. If both fail, the last error leaves execute() and the job is not recorded as
    // succeeded.
    if (reportError)
        std::rethrow_exception(reportError);
    m_record(QStringLiteral("shared_hardware_job_succeeded"),
             Json { { "job_id", job.id },
                    { "hardware_id", job.hardwareId },
                    { "transport", observation->transport } });
}

QCoro::Task<> SharedHardwareWorker::reportFailure(ClaimedHardwareJob job, std::exception_ptr error)
{
    std::optional<PrintTransportException> refusal;
    try {
        std::rethrow_exception(error);
    } catch (const PrintTransportException &e) {
        refusal = e;
    } catch (...) {
        // Only asks which kind it is: any other failure is reported from `error` below.
    }
    if (refusal) {
        // Uncertain delivery is tested first, even for a retryable error: the paper may already be
        // printed, and a retry could print it twice.
        const QString state = refusal->deliveryUncertain() ? QStringLiteral("requires_confirmation")
                : refusal->retryable()                     ? QStringLiteral("retry_wait")
                                                           : QStringLiteral("failed");
        auto reporting
                = m_gateway->reportResult(job.id, state, refusal->errorCode(), refusal->message());
        co_await reporting;
        m_record(QStringLiteral("shared_hardware_job_transport_error"),
                 Json { { "job_id", job.id },
                        { "hardware_id", job.hardwareId },
                        { "error_code", refusal->errorCode() },
                        { "retryable", refusal->retryable() },
                        { "delivery_uncertain", refusal->deliveryUncertain() } });
        co_return;
    }
    // Failures of other kinds say nothing about retrying, so they end as failed with one common
    // code.
    const ErrorInfo info = ErrorInfo::from(error);
    auto reporting = m_gateway->reportResult(
            job.id, QStringLiteral("failed"), QStringLiteral("worker_failure"), info.text);
    co_await reporting;
    m_record(QStringLiteral("shared_hardware_job_worker_error"),
             Json { { "job_id", job.id },
                    { "hardware_id", job.hardwareId },
                    { "error_type", info.type } });
}

// Copies the data command by command and leaves out the drawer pulses. For 1B 40 1B 70 00 19 FA 41
// it keeps the first two bytes, drops the five from 1B 70 on and keeps the last one, giving 1B 40
// 41.
QByteArray SharedHardwareWorker::withoutDrawerKicks(const QByteArray &escPos)
{
    QByteArray kept;
    kept.reserve(escPos.size());
    qsizetype at = 0;
    while (at < escPos.size()) {
        const qsizetype length = workerCommandLength(escPos, at);
        if (length == 0) {
            kept.append(escPos[at]);
            ++at;
            continue;
        }
        // A command cut off by the end of the data is clamped to what is left, so a trailing 1B 70
        // 00 measures 5, spans 3 and is still dropped.
        const qsizetype span = std::min(length, escPos.size() - at);
        const quint8 lead = quint8(escPos[at]);
        const quint8 command = quint8(escPos[at + 1]);
        const bool kick = (lead == 0x1B && command == 'p') || (lead == 0x10 && command == 0x14);
        if (!kick)
            kept.append(escPos.constData() + at, span);
        at += span;
    }
    return kept;
}

} // namespace korvane
