/*
 * Stores printers, routes, design profiles and print jobs through the database gateway, and moves
 * each job through its states. Enqueuing resolves a device and profile and inserts rows; claimNext
 * then takes one due job to rendering, markRendered to sending, and markDelivered or
 * markDeliveryUncertain ends the sending step, while markAttemptFailed leads to retryWait or
 * failed. Most state changes name the state they expect in the WHERE clause, so a call made out of
 * order throws instead of overwriting newer progress. The job row and its print_job_attempts rows
 * are changed in one transaction wherever both are touched. Payload, routing and printer lookups
 * feed only the enqueue step; later steps work from the job id.
 */
#include "infrastructure/repositories/sqlite_printing_repository.h"

#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/printing_auto_provisioner.h"
#include "infrastructure/repositories/printing_queries.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

#include <algorithm>

namespace korvane {
namespace {

namespace q = printing_queries;

// Record must offer a static fromMap taking a row. The row order is kept, so the ORDER BY of the
// query decides the order callers see.
template<typename Record>
QList<Record> printingRecords(const Rows &rows)
{
    QList<Record> records;
    records.reserve(qsizetype(rows.size()));
    for (const Json &row : rows)
        records.push_back(Record::fromMap(row));
    return records;
}

} // namespace

// An empty defaultPrinter callback is allowed: enqueueAll tests it before calling and then
// resolves the route without a printer name.
SqlitePrintingRepository::SqlitePrintingRepository(std::shared_ptr<DbGateway> gateway,
                                                   DefaultPrinterLookup defaultPrinter)
    : m_gateway(std::move(gateway))
    , m_defaultPrinter(std::move(defaultPrinter))
{ }

// --- devices, routes and profiles -------------------------------------------------------

QList<PrinterDeviceProfile> SqlitePrintingRepository::getDevices()
{
    // Enabled devices come first, then names ignoring case. NOCASE in SQLite folds only the ASCII
    // letters, so "a" equals "A" but "ç" and "Ç" still sort apart.
    return printingRecords<PrinterDeviceProfile>(m_gateway->rawQuery(QStringLiteral(
            "SELECT * FROM printer_devices ORDER BY enabled DESC, name COLLATE NOCASE")));
}

// Disabled devices are returned too, so a caller that wants to print must test enabled itself, as
// hasUsableDevice does.
std::optional<PrinterDeviceProfile> SqlitePrintingRepository::getDevice(const QString &id)
{
    const auto row = q::firstRow(m_gateway->rawQuery(
            QStringLiteral("SELECT * FROM printer_devices WHERE id = ? LIMIT 1"), { id }));
    if (!row)
        return std::nullopt;
    return PrinterDeviceProfile::fromMap(*row);
}

void SqlitePrintingRepository::saveDevice(const PrinterDeviceProfile &device)
{
    // Replace swaps the whole row when the key already exists, so a column that toMap leaves out
    // does not keep its old value.
    m_gateway->insert(
            QStringLiteral("printer_devices"), device.toMap(), ConflictAlgorithm::replace);
}

void SqlitePrintingRepository::deleteDevice(const QString &id)
{
    // Check and delete in one transaction, so a route made in between cannot be left pointing at
    // a device that is gone.
    m_gateway->transaction([&] {
        const auto used = q::firstRow(m_gateway->rawQuery(
                QStringLiteral("SELECT kind FROM printer_routes WHERE device_id = ? LIMIT 1"),
                { id }));
        // One route of whatever kind is enough to refuse. The throw leaves the lambda before the
        // DELETE is reached.
        if (used)
            throw PrintingConfigurationException(
                    QStringLiteral("Aktif bir yazdırma rotasında kullanılan cihaz silinemez."));
        m_gateway->rawDelete(QStringLiteral("DELETE FROM printer_devices WHERE id = ?"), { id });
    });
}

std::optional<PrinterRoute> SqlitePrintingRepository::getRoute(PrintDocumentKind kind)
{
    const auto row = q::routeRow(*m_gateway, kind);
    if (!row)
        return std::nullopt;
    return PrinterRoute::fromMap(*row);
}

// Checks the device and profile and stores the route in one transaction, so neither can be
// disabled or removed between the check and the write. The checks run in order: the device is
// enabled, its language is the one this kind of document needs, and the profile is of the same
// kind.
void SqlitePrintingRepository::saveRoute(const PrinterRoute &route)
{
    m_gateway->transaction([&] {
        const auto deviceRow = q::enabledDeviceRow(*m_gateway, route.deviceId);
        if (!deviceRow)
            throw PrintingConfigurationException(
                    QStringLiteral("Rota için etkin bir yazıcı seçilmelidir."));
        const PrinterDeviceProfile device = PrinterDeviceProfile::fromMap(*deviceRow);
        if (device.language != requiredLanguage(route.kind))
            throw PrintingConfigurationException(toName(route.kind) + QStringLiteral(" işi ")
                                                 + toName(device.language)
                                                 + QStringLiteral(" cihazına yönlendirilemez."));
        if (!q::profileRowOfKind(*m_gateway, route.designProfileId, route.kind))
            throw PrintingConfigurationException(
                    QStringLiteral("Rota ile aynı türde bir tasarım profili seçilmelidir."));
        m_gateway->insert(
                QStringLiteral("printer_routes"), route.toMap(), ConflictAlgorithm::replace);
        // Runs only after the route row is written and in the same transaction, so a failure here
        // does not leave a new route committed on its own.
        PrintingAutoProvisioner::rebindJobsWaitingForPrinter(*m_gateway, route.kind);
    });
}

QList<PrintDesignProfile> SqlitePrintingRepository::getDesignProfiles(PrintDocumentKind kind)
{
    return printingRecords<PrintDesignProfile>(
            m_gateway->rawQuery(QStringLiteral("SELECT * FROM print_design_profiles WHERE kind = ? "
                                               "ORDER BY is_default DESC, name COLLATE NOCASE"),
                                { toName(kind) }));
}

// Answers whether a print attempt has a chance, from the most specific source to the least: the
// device on the route, then an enabled device of the right language, then a printer named in the
// settings. It only reads; nothing is provisioned here, so true is a hint and enqueueAll may still
// throw.
bool SqlitePrintingRepository::hasUsableDevice(PrintDocumentKind kind)
{
    try {
        if (const auto route = getRoute(kind)) {
            const auto device = getDevice(route->deviceId);
            // A route whose device is missing or disabled does not end the search; the checks
            // below may still find another printer.
            if (device && device->enabled)
                return true;
        }
        const PrinterLanguage language = requiredLanguage(kind);
        const auto devices = getDevices();
        if (std::any_of(devices.begin(), devices.end(), [&](const PrinterDeviceProfile &device) {
                return device.enabled && device.language == language;
            }))
            return true;
        // Reached when no device row fits. A printer that is only named in the settings still
        // counts.
        const auto settings = q::settingsRow(*m_gateway);
        if (!settings)
            return false;
        // A missing value and a blank one are treated alike: both become an empty string and count
        // as not named.
        const auto named = [&](const char *column) {
            return !q::trimmedSettingsText(*settings, column).value_or(QString()).isEmpty();
        };
        if (kind == PrintDocumentKind::receipt)
            return named("printer_name") || named("printer_ip");
        // Labels need the switch on as well as a name or address, while receipts need only the
        // latter. The value must be stored as the integer 1: a missing column, a null or the text
        // "1" all read as off.
        const auto enabled = settings->find("label_printer_enabled");
        const bool labelOn = enabled != settings->end() && enabled->is_number_integer()
                && enabled->get<qint64>() == 1;
        return labelOn && (named("label_printer_name") || named("label_printer_ip"));
    } catch (const std::exception &) {
        // A failing check must not block printing; queueing reports its own error.
        return true;
    }
}

// --- jobs -----------------------------------------------------------------------------------

QCoro::Task<PrintJobRecord>
SqlitePrintingRepository::enqueue(PrintDocumentKind kind, QString payloadJson, int copies)
{
    // One payload gives exactly one job or an exception, so first() below never meets an empty
    // list.
    QList<QString> one;
    one.append(std::move(payloadJson));
    const QList<PrintJobRecord> jobs = co_await enqueueAll(kind, std::move(one), copies);
    co_return jobs.first();
}

// Creates one job per payload, all or none. The payloads are taken by value because a coroutine
// can suspend at the co_await, and a reference to the caller's list might then dangle. The
// repository itself must also outlive the task, since the code after the wait uses its members.
QCoro::Task<QList<PrintJobRecord>>
SqlitePrintingRepository::enqueueAll(PrintDocumentKind kind, QList<QString> payloadJsons, int copies)
{
    // Copies are checked before the empty list, so a bad count throws even when there is nothing
    // to print.
    if (copies < kMinCopies || copies > kMaxCopies)
        throw PrintingConfigurationException(
                QStringLiteral("Kopya sayısı 1 ile 20 arasında olmalıdır."));
    if (payloadJsons.isEmpty())
        co_return {};
    // The spooler is asked before the transaction opens: nothing waits inside one.
    std::optional<QString> defaultPrinter;
    // The lookup is skipped when it would not be used. Database state may change during the wait,
    // so the route is resolved afresh inside the transaction rather than carried over from here.
    if (m_defaultPrinter && PrintingAutoProvisioner::needsDefaultPrinterName(*m_gateway, kind))
        defaultPrinter = co_await m_defaultPrinter();
    co_return m_gateway->transaction([&] {
        // One resolution and one timestamp serve the whole batch, so its jobs share device,
        // profile and snapshots and differ only in id and payload.
        const PrintRouteResolution resolved = PrintingAutoProvisioner::resolveRouteAndProfiles(
                *m_gateway, kind, defaultPrinter);
        const QDateTime now = Clock::instance().now();
        QList<PrintJobRecord> jobs;
        for (const QString &payloadJson : payloadJsons) {
            const PrintJobRecord job
                    = PrintingAutoProvisioner::createJobRecord(resolved.capabilitySnapshotJson,
                                                               copies,
                                                               resolved.designSnapshotJson,
                                                               resolved.device,
                                                               crypto::uuidV4(),
                                                               kind,
                                                               now,
                                                               payloadJson,
                                                               resolved.profile);
            m_gateway->insert(QStringLiteral("print_jobs"), job.toMap());
            jobs.append(job);
        }
        return jobs;
    });
}

// Queues a single copy for a named device, passing over the routes and automatic provisioning that
// enqueueAll uses. It therefore works for a device that no route points at, provided the device is
// enabled, speaks the language of the kind, and the kind has a default profile.
PrintJobRecord SqlitePrintingRepository::enqueueForDevice(const QString &deviceId,
                                                          PrintDocumentKind kind,
                                                          const QString &payloadJson)
{
    return m_gateway->transaction([&] {
        const auto deviceRow = q::enabledDeviceRow(*m_gateway, deviceId);
        if (!deviceRow)
            throw PrintingConfigurationException(
                    QStringLiteral("Test edilecek etkin yazıcı bulunamadı."));
        const PrinterDeviceProfile device = PrinterDeviceProfile::fromMap(*deviceRow);
        if (device.language != requiredLanguage(kind))
            throw PrintingConfigurationException(
                    QStringLiteral("Test türü seçilen yazıcının diliyle uyumlu değil."));
        const auto profileRow = q::defaultProfileRow(*m_gateway, kind);
        if (!profileRow)
            throw PrintingConfigurationException(
                    QStringLiteral("Test için varsayılan tasarım profili bulunamadı."));
        // Capabilities and design definition are passed on as the text stored in the rows, not
        // rebuilt from the parsed objects, so the job receives exactly what the database held at
        // this moment.
        const PrintJobRecord job = PrintingAutoProvisioner::createJobRecord(
                deviceRow->at("capabilities_json").get<QString>(),
                1,
                profileRow->at("definition_json").get<QString>(),
                device,
                crypto::uuidV4(),
                kind,
                Clock::instance().now(),
                payloadJson,
                PrintDesignProfile::fromMap(*profileRow));
        m_gateway->insert(QStringLiteral("print_jobs"), job.toMap());
        return job;
    });
}

// Takes the next due job of a device and opens an attempt for it. Returns nothing when no job is
// due or when the guarded update does not match; in both cases nothing has been written.
std::optional<PrintJobRecord> SqlitePrintingRepository::claimNext(const QString &deviceId)
{
    return m_gateway->transaction([&]() -> std::optional<PrintJobRecord> {
        const QString now = printTimeText(Clock::instance().now());
        // A null next_attempt_at means due at once. The times are compared as text, so they must
        // all come from printTimeText and its text must sort in time order. Fewest attempts come
        // first, then the oldest: a new job with 0 attempts goes ahead of an older one that has
        // failed twice, so a failing job does not hold up the rest.
        const auto candidate = q::firstRow(m_gateway->rawQuery(
                QStringLiteral("SELECT id, state, attempt_count FROM print_jobs "
                               "WHERE device_id = ? AND state IN ('queued', 'retryWait') "
                               "AND (next_attempt_at IS NULL OR next_attempt_at <= ?) "
                               "ORDER BY attempt_count ASC, created_at ASC LIMIT 1"),
                { deviceId, now }));
        if (!candidate)
            return std::nullopt;
        const QString jobId = candidate->at("id").get<QString>();
        const qint64 attempt = candidate->at("attempt_count").get<qint64>() + 1;
        // The state read above is repeated in the WHERE clause, so the claim counts only if the
        // job is still in it. The old retry time and error are cleared here, so they do not linger
        // on a job that is running again.
        const int changed = m_gateway->rawUpdate(
                QStringLiteral("UPDATE print_jobs SET state = 'rendering', attempt_count = ?, "
                               "updated_at = ?, next_attempt_at = NULL, error_code = NULL, "
                               "error_message = NULL WHERE id = ? AND state = ?"),
                { attempt, now, jobId, candidate->at("state") });
        if (changed != 1)
            return std::nullopt;
        // The attempt stays open, with no completed_at, until closeOpenAttempts finishes it. Its
        // number equals the attempt_count just written to the job.
        m_gateway->rawInsert(QStringLiteral("INSERT INTO print_job_attempts (job_id, attempt_no, "
                                            "started_at) VALUES (?, ?, ?)"),
                             { jobId, attempt, now });
        // Read again after the update, so the caller gets the job with state rendering and the new
        // attempt count.
        return getJob(jobId);
    });
}

// Turns the row count of a guarded update into success or an exception. Zero rows means that the
// job does not exist or is not in the expected state; the two cases are not told apart.
void SqlitePrintingRepository::requireTransition(int changed,
                                                 const QString &jobId,
                                                 PrintJobState expected,
                                                 PrintJobState next)
{
    if (changed == 1)
        return;
    throw PrintingConfigurationException(jobId + QStringLiteral(" işi ") + toName(expected)
                                         + QStringLiteral(" durumundan ") + toName(next)
                                         + QStringLiteral(" durumuna geçirilemedi."));
}

// Finds attempts by their missing completed_at, not by number, so it closes every attempt of the
// job that is still open and leaves finished ones untouched. The error arguments are Json so that
// a caller can bind SQL NULL by passing nullptr.
void SqlitePrintingRepository::closeOpenAttempts(const QString &jobId,
                                                 const QString &now,
                                                 const QString &outcome,
                                                 const Json &errorCode,
                                                 const Json &errorMessage)
{
    m_gateway->rawUpdate(
            QStringLiteral("UPDATE print_job_attempts SET completed_at = ?, outcome = ?, "
                           "error_code = ?, error_message = ? "
                           "WHERE job_id = ? AND completed_at IS NULL"),
            { now, outcome, errorCode, errorMessage, jobId });
}

// Moves a job from one state to another in a single UPDATE that matches only while the job is in
// the expected state, and throws otherwise. The number and order of values must fit the question
// marks in setColumns.
void SqlitePrintingRepository::guardedUpdate(const QString &jobId,
                                             PrintJobState expected,
                                             PrintJobState next,
                                             const QString &setColumns,
                                             SqlArgs values,
                                             const QString &now)
{
    // `setColumns` is SQL from this file ("column = ?, ..."); every value is bound.
    QString sql = QStringLiteral("UPDATE print_jobs SET state = ?, ");
    if (!setColumns.isEmpty())
        sql += setColumns + QStringLiteral(", ");
    sql += QStringLiteral("updated_at = ? WHERE id = ? AND state = ?");
    // The binding order follows the SQL text: new state, the caller's values, time, id, expected
    // state. For markRendered that is sending, checksum, now, job id, rendering.
    values.insert(values.begin(), Json(toName(next)));
    values.insert(values.end(), { Json(now), Json(jobId), Json(toName(expected)) });
    requireTransition(m_gateway->rawUpdate(sql, values), jobId, expected, next);
}

// Must come before any bytes go to the printer: recoverInterruptedJobs requeues a job found in
// rendering, but asks the user about one found in sending.
void SqlitePrintingRepository::markRendered(const QString &jobId, const QString &checksum)
{
    guardedUpdate(jobId,
                  PrintJobState::rendering,
                  PrintJobState::sending,
                  QStringLiteral("rendered_checksum = ?"),
                  { checksum },
                  printTimeText(Clock::instance().now()));
}

void SqlitePrintingRepository::markDelivered(const QString &jobId, const QString &observationJson)
{
    m_gateway->transaction([&] {
        const QString now = printTimeText(Clock::instance().now());
        // The guarded update goes first: if the job is not in sending it throws, and the attempt
        // is not closed as delivered.
        guardedUpdate(jobId,
                      PrintJobState::sending,
                      PrintJobState::delivered,
                      QStringLiteral("delivery_observation_json = ?"),
                      { observationJson },
                      now);
        closeOpenAttempts(jobId, now, QStringLiteral("delivered"), nullptr, nullptr);
    });
}

// For a send whose result is unknown. The job goes to awaitingUserCheck, which claimNext does not
// select, so it is not printed a second time until requeueUnprinted puts it back.
void SqlitePrintingRepository::markDeliveryUncertain(const QString &jobId, const QString &message)
{
    const QString code = QStringLiteral("delivery_uncertain");
    m_gateway->transaction([&] {
        const QString now = printTimeText(Clock::instance().now());
        guardedUpdate(jobId,
                      PrintJobState::sending,
                      PrintJobState::awaitingUserCheck,
                      QStringLiteral("error_code = ?, error_message = ?"),
                      { code, message },
                      now);
        closeOpenAttempts(jobId, now, QStringLiteral("deliveryUncertain"), code, message);
    });
}

// Doubles the wait with each attempt: 1 gives 2 seconds, 2 gives 4, 8 gives 256, and from 9 on the
// limit of 300 applies. The shift is capped at 16 so that a large count cannot overflow the int,
// and a count of 0 or less is treated as 1.
int SqlitePrintingRepository::retryDelaySeconds(int attemptCount)
{
    const int shift = std::clamp(attemptCount - 1, 0, 16);
    return std::clamp(2 << shift, 2, 300);
}

// Ends a running attempt and decides between another try and final failure. Only a job in
// rendering or sending is accepted; otherwise it throws and changes nothing.
void SqlitePrintingRepository::markAttemptFailed(const QString &jobId,
                                                 const QString &errorCode,
                                                 const QString &errorMessage,
                                                 bool retryable)
{
    m_gateway->transaction([&] {
        const auto row = q::firstRow(
                m_gateway->rawQuery(QStringLiteral("SELECT * FROM print_jobs WHERE id = ? "
                                                   "AND state IN ('rendering', 'sending') LIMIT 1"),
                                    { jobId }));
        if (!row)
            throw PrintingConfigurationException(
                    jobId + QStringLiteral(" işi başarısız duruma geçirilemez."));
        const PrintJobRecord job = PrintJobRecord::fromMap(*row);
        // Without any printer nothing was tried: such attempts are kept as they happened but do
        // not use up the job's tries, and the job is looked at again now and then until a
        // printer is set up.
        const bool waitsForPrinter = retryable && errorCode == kPrinterNotSetUpCode;
        // Must run before closeOpenAttempts below. The current attempt has no error code yet, so
        // this counts only earlier attempts that found no printer.
        const Rows idle = m_gateway->rawQuery(
                QStringLiteral("SELECT COUNT(*) AS n FROM print_job_attempts WHERE job_id = ? "
                               "AND error_code = ?"),
                { jobId, kPrinterNotSetUpCode });
        // With 5 attempts, 3 of them closed earlier for want of a printer, tried is 2: an ordinary
        // retryable failure now waits 4 seconds, not the 32 that 5 would give.
        const qint64 tried = job.attemptCount - (idle.empty() ? 0 : row::integer(idle.front(), "n"));
        const bool retry = waitsForPrinter || (retryable && tried < kMaxAttempts);
        const QDateTime nowTime = Clock::instance().now();
        const QString now = printTimeText(nowTime);
        const int delay = waitsForPrinter ? kPrinterWaitSeconds : retryDelaySeconds(int(tried));
        // A failed job gets NULL here, and the delay worked out above is then unused. NULL does
        // not make it due, because claimNext also requires queued or retryWait.
        const Json nextAttempt = retry ? Json(printTimeText(nowTime.addSecs(delay))) : Json(nullptr);
        // This text is also stored as the attempt's outcome. claimNext spells the states out in
        // its SQL, so toName must return the same spelling or a waiting job would never be picked
        // up.
        const QString state = toName(retry ? PrintJobState::retryWait : PrintJobState::failed);
        // No state test is needed in this WHERE clause, since the SELECT above checked it within
        // the same transaction.
        m_gateway->rawUpdate(QStringLiteral("UPDATE print_jobs SET state = ?, next_attempt_at = ?, "
                                            "error_code = ?, error_message = ?, updated_at = ? "
                                            "WHERE id = ?"),
                             { state, nextAttempt, errorCode, errorMessage, now, jobId });
        closeOpenAttempts(jobId, now, state, errorCode, errorMessage);
    });
}

// Sorts out jobs left midway by an earlier run. It matches on state alone, across all devices, so
// it must run before any job is claimed; later it would pull jobs away from work in progress.
PrintRecoverySummary SqlitePrintingRepository::recoverInterruptedJobs()
{
    return m_gateway->transaction([&] {
        const QString now = printTimeText(Clock::instance().now());
        PrintRecoverySummary summary;
        // Rendering comes before sending, so no output can have appeared and the job may simply
        // run again. Its attempt_count is kept.
        summary.safelyRequeued = m_gateway->rawUpdate(
                QStringLiteral("UPDATE print_jobs SET state = 'queued', updated_at = ? "
                               "WHERE state = 'rendering'"),
                { now });
        // Part of the job may already be on paper, so the user decides:
        // resolvePhysicalConfirmation accepts it and requeueUnprinted prints it again.
        summary.awaitingUserCheck = m_gateway->rawUpdate(
                QStringLiteral("UPDATE print_jobs SET state = 'awaitingUserCheck', "
                               "error_code = 'delivery_unknown_after_restart', error_message = ?, "
                               "updated_at = ? WHERE state = 'sending'"),
                { QStringLiteral(
                          "Uygulama gönderim sırasında kapandı; fiziksel çıktı doğrulanmalı."),
                  now });
        return summary;
    });
}

// Sends a delivered job back for a check by the user. With no extra columns, guardedUpdate writes
// only the state and the time, so the stored delivery observation remains.
void SqlitePrintingRepository::requestPhysicalConfirmation(const QString &jobId)
{
    guardedUpdate(jobId,
                  PrintJobState::delivered,
                  PrintJobState::awaitingUserCheck,
                  {},
                  {},
                  printTimeText(Clock::instance().now()));
}

// Closes the check as printed. The error columns are cleared because a job that arrived through an
// uncertain delivery or a restart still carries its error.
void SqlitePrintingRepository::resolvePhysicalConfirmation(const QString &jobId)
{
    guardedUpdate(jobId,
                  PrintJobState::awaitingUserCheck,
                  PrintJobState::confirmed,
                  QStringLiteral("error_code = NULL, error_message = NULL"),
                  {},
                  printTimeText(Clock::instance().now()));
}

// Puts a job back in the queue after the check. Clearing next_attempt_at makes it due at once, but
// attempt_count is kept, so claimNext places it behind jobs with fewer attempts and a later
// failure counts the earlier tries too.
void SqlitePrintingRepository::requeueUnprinted(const QString &jobId)
{
    guardedUpdate(jobId,
                  PrintJobState::awaitingUserCheck,
                  PrintJobState::queued,
                  QStringLiteral("next_attempt_at = NULL, error_code = NULL, error_message = NULL"),
                  {},
                  printTimeText(Clock::instance().now()));
}

// Reads the job in whatever state it is. claimNext calls it inside its own transaction, so there
// it sees the changes just made.
std::optional<PrintJobRecord> SqlitePrintingRepository::getJob(const QString &jobId)
{
    const auto row = q::firstRow(m_gateway->rawQuery(
            QStringLiteral("SELECT * FROM print_jobs WHERE id = ? LIMIT 1"), { jobId }));
    if (!row)
        return std::nullopt;
    return PrintJobRecord::fromMap(*row);
}

} // namespace korvane
