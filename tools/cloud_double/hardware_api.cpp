/*
 * Shares devices between the workstations of a company and passes print jobs to the workstation
 * that owns the device. Publishing fills the presence list, which the device list and the queueing
 * of jobs read; a job then moves from queued through claimed and executing to a reported outcome.
 * Two ids play different parts: the device id tells whose presence entry it is, the activation id
 * tells who owns devices and jobs. Handlers compare the caller's company with each entry they use,
 * while the test control works across companies.
 */
#include "hardware_api.h"

#include "api_error.h"
#include "cloud_database.h"

#include "platform/crypto/uuid.h"

#include <QDateTime>

namespace korvane::cloud_double {
namespace {

// A missing key, another type or a value that is not an object all give an empty text, so callers
// need just one test for emptiness.
QString hardwareText(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
            ? object[key].get<QString>()
            : QString();
}

QString hardwareActivationId(const Json &body)
{
    const QString id = hardwareText(body, "device_activation_id");
    if (id.isEmpty())
        throw ApiError(400,
                       "MISSING_DEVICE_ACTIVATION_ID",
                       "'device_activation_id' alanı zorunludur.");
    return id;
}

QString hardwareDeviceId(const Json &body)
{
    const QString id = hardwareText(body, "device_id");
    if (id.isEmpty())
        throw ApiError(400, "MISSING_DEVICE_ID", "'device_id' alanı zorunludur.");
    return id;
}

// The states a workstation may report. "queued", "claimed" and "executing" are left out because
// they are set here, by queueing, claiming and starting.
const QStringList &hardwareResultStates()
{
    static const QStringList states { QStringLiteral("succeeded"),
                                      QStringLiteral("requires_confirmation"),
                                      QStringLiteral("retry_wait"), QStringLiteral("failed") };
    return states;
}

} // namespace

// The comparison is strict: with a TTL of 180000 ms a publish 179999 ms old is online and one
// 180000 ms old is not. A TTL of 0 therefore puts everyone offline.
bool HardwareApi::online(const Presence &presence) const
{
    return !m_offline.contains(presence.activationId)
            && QDateTime::currentMSecsSinceEpoch() - presence.publishedAtMs < m_ttlMs;
}

HttpResponse HardwareApi::publishPresence(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const Json &body = context.body;
    const QString activationId = hardwareActivationId(body);
    const QString deviceId = hardwareDeviceId(body);
    if (!body.contains("hardware") || !body["hardware"].is_array())
        throw ApiError(400, "VALIDATION_ERROR", "'hardware' bir liste olmalıdır.");
    // The whole list is checked before anything is stored, so one bad entry leaves the earlier
    // presence as it was. list() relies on this when it reads `name` and `type` without a check.
    for (const Json &entry : body["hardware"]) {
        if (hardwareText(entry, "id").isEmpty() || hardwareText(entry, "name").isEmpty()
            || hardwareText(entry, "type").isEmpty())
            throw ApiError(400, "VALIDATION_ERROR", "Her donanımın id, name ve type alanı olmalıdır.");
    }
    // A repeated publish from the same device overwrites its entry, also when the activation id
    // has changed, so a workstation is not listed twice.
    const auto found = std::find_if(m_presence.begin(), m_presence.end(), [&](const Presence &p) {
        return p.companyId == companyId && p.deviceId == deviceId;
    });
    Presence &presence = found != m_presence.end() ? *found : m_presence.emplace_back();
    presence.companyId = companyId;
    presence.deviceId = deviceId;
    presence.activationId = activationId;
    // Replaces the earlier list; devices left out are gone, and an empty list removes them all.
    presence.hardware = body["hardware"];
    // The milliseconds serve the TTL, the text is what clients see as `last_seen_at`.
    presence.publishedAtMs = QDateTime::currentMSecsSinceEpoch();
    presence.publishedAt = CloudDatabase::nowText();
    return HttpResponse::json(200, Json { { "published", body["hardware"].size() } });
}

HttpResponse HardwareApi::list(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    // Needed only to mark the caller's own devices as local.
    const QString callerDevice = hardwareDeviceId(context.body);
    Json hardware = Json::array();
    for (const Presence &presence : m_presence) {
        if (presence.companyId != companyId)
            continue;
        // Offline workstations stay in the list with `online` false; age does not remove them.
        const bool isOnline = online(presence);
        for (const Json &entry : presence.hardware) {
            // Device "p1" of activation "a1" becomes "a1:p1", the form queueJob() takes apart
            // again.
            const QString id = presence.activationId + QLatin1Char(':') + hardwareText(entry, "id");
            hardware.push_back(Json {
                    { "id", id },
                    { "name", entry["name"] },
                    { "type", entry["type"] },
                    { "connection_type", entry.value("connection_type", Json("")) },
                    { "language", entry.value("language", Json(nullptr)) },
                    { "capabilities", entry.value("capabilities", Json::object()) },
                    { "online", isOnline },
                    { "is_local", presence.deviceId == callerDevice },
                    { "last_seen_at", presence.publishedAt } });
        }
    }
    return HttpResponse::json(200, Json { { "hardware", hardware } });
}

HttpResponse HardwareApi::queueJob(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const Json &body = context.body;
    const QString deviceId = hardwareDeviceId(body);
    const QString hardwareId = requiredText(body, "hardware_id");
    const QString operation = requiredText(body, "operation");
    const QString key = requiredText(body, "idempotency_key");
    if (!body.contains("payload") || !body["payload"].is_object())
        throw ApiError(400, "VALIDATION_ERROR", "'payload' bir nesne olmalıdır.");
    // Comes before the checks of the hardware id and owner, so a repeated request gets its job
    // back even if the owner's presence has since changed. The first request wins: the job is
    // returned in its current state with 200, and the new payload is ignored. Keys count per
    // company.
    for (const Job &job : m_jobs) {
        if (job.companyId == companyId && job.idempotencyKey == key)
            return HttpResponse::json(200, Json { { "job", jobJson(job) } });
    }
    // Splits at the first colon, so "a1:p:2" belongs to "a1". A missing colon (-1), an empty owner
    // (0) and nothing after the colon are refused.
    const qsizetype colon = hardwareId.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == hardwareId.size() - 1)
        throw ApiError(400, "INVALID_HARDWARE_ID", "Donanım kimliği geçersiz.");
    const QString owner = hardwareId.left(colon);
    // The owner must have published in this company but need not be online; the job waits until it
    // is claimed.
    const bool known = std::any_of(m_presence.begin(), m_presence.end(), [&](const Presence &p) {
        return p.companyId == companyId && p.activationId == owner;
    });
    if (!known)
        throw ApiError(404, "HARDWARE_NOT_FOUND", "Ortak donanım bulunamadı.");
    Job job;
    job.id = crypto::uuidV4();
    job.companyId = companyId;
    job.ownerActivationId = owner;
    job.hardwareId = hardwareId;
    job.operation = operation;
    job.idempotencyKey = key;
    job.payload = body["payload"];
    job.createdAt = CloudDatabase::nowText();
    job.requestedByDeviceId = deviceId;
    // Appending keeps the list in order of age, which claim() depends on.
    m_jobs.append(job);
    return HttpResponse::json(201, Json { { "job", jobJson(job) } });
}

HttpResponse HardwareApi::claim(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const QString owner = hardwareActivationId(context.body);
    // The first match is the oldest. If the owner's jobs are "claimed", "retry_wait" and "queued",
    // the second is handed out.
    for (Job &job : m_jobs) {
        if (job.companyId != companyId || job.ownerActivationId != owner)
            continue;
        if (job.state != QLatin1String("queued") && job.state != QLatin1String("retry_wait"))
            continue;
        // Takes the job out of later claims until a result of "retry_wait" puts it back. A job
        // claimed again after that has `claims` at 2.
        job.state = QStringLiteral("claimed");
        ++job.claims;
        return HttpResponse::json(200,
                                  Json { { "job",
                                           Json { { "id", job.id },
                                                  { "hardware_id", job.hardwareId },
                                                  { "operation", job.operation },
                                                  { "payload", job.payload } } } });
    }
    // Nothing to do is a normal answer with a null job, not an error.
    return HttpResponse::json(200, Json { { "job", nullptr } });
}

// A job of another company is reported as not found, so its existence isn't revealed; the 403 is
// for a different workstation of the same company. The reference points into m_jobs and holds only
// while the list is not changed.
HardwareApi::Job &HardwareApi::ownedJob(const RequestContext &context, const QString &jobId)
{
    const QString companyId = context.caller().companyId;
    const QString owner = hardwareActivationId(context.body);
    for (Job &job : m_jobs) {
        if (job.id != jobId || job.companyId != companyId)
            continue;
        if (job.ownerActivationId != owner)
            throw ApiError(403, "NOT_JOB_OWNER", "Bu iş bu cihaza ait değil.");
        return job;
    }
    throw ApiError(404, "JOB_NOT_FOUND", "Donanım işi bulunamadı.");
}

HttpResponse HardwareApi::jobAction(const RequestContext &context, const QString &rest)
{
    // Expects exactly "<job id>/<action>"; "7/start" gives two parts, while "7" or "7/start/x" is
    // refused.
    const QStringList parts = rest.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[0].isEmpty())
        throw ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen adres: ") + rest);
    // Ownership is settled before the action is looked at, so an unknown action on a foreign job
    // gets the ownership error.
    Job &job = ownedJob(context, parts[0]);
    if (parts[1] == QLatin1String("start")) {
        job.state = QStringLiteral("executing");
        return HttpResponse::json(200, Json { { "job", jobJson(job) } });
    }
    if (parts[1] != QLatin1String("result"))
        throw ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen adres: ") + rest);
    const QString state = requiredText(context.body, "state");
    // Checked before the job is touched, so a refused report leaves it unchanged.
    if (!hardwareResultStates().contains(state))
        throw ApiError(400, "VALIDATION_ERROR", QStringLiteral("Geçersiz iş durumu: ") + state);
    job.state = state;
    // Each report replaces the result and both error fields, so nothing of an earlier attempt
    // remains. A missing result becomes an empty object.
    job.result = context.body.value("result", Json::object());
    job.errorCode = optionalText(context.body, "error_code");
    job.errorMessage = optionalText(context.body, "error_message");
    return HttpResponse::json(200, Json { { "job", jobJson(job) } });
}

// The full form of a job, for the requester, the status reports and the control; claim() answers
// with a shorter one. Absent errors are sent as null, so the keys are present either way.
Json HardwareApi::jobJson(const Job &job)
{
    return Json { { "id", job.id },
                  { "hardware_id", job.hardwareId },
                  { "operation", job.operation },
                  { "state", job.state },
                  { "payload", job.payload },
                  { "result", job.result },
                  { "error_code", job.errorCode ? Json(*job.errorCode) : Json(nullptr) },
                  { "error_message", job.errorMessage ? Json(*job.errorMessage) : Json(nullptr) },
                  { "idempotency_key", job.idempotencyKey },
                  { "requested_by_device_id", job.requestedByDeviceId },
                  { "claims", job.claims },
                  { "created_at", job.createdAt } };
}

// An unknown name gives nullopt rather than an error, which lets the caller tell "not mine" from a
// refused command.
std::optional<HttpResponse> HardwareApi::handleControl(const QString &name, const Json &args)
{
    if (name == QLatin1String("hardware/options")) {
        if (args.contains("ttl_ms")) {
            const Json &ttl = args["ttl_ms"];
            // Takes a number or its text, so 5000 and "5000" are equal; "abc" clears `ok` and is
            // refused. Without `ttl_ms` the command only reports the current value.
            bool ok = ttl.is_number_integer();
            qint64 value = ok ? ttl.get<qint64>() : 0;
            if (ttl.is_string())
                value = ttl.get<QString>().toLongLong(&ok);
            if (!ok || value < 0)
                throw ApiError(400, "VALIDATION_ERROR", "'ttl_ms' must be a non-negative integer");
            m_ttlMs = value;
        }
        return HttpResponse::json(200, Json { { "ok", true }, { "ttl_ms", m_ttlMs } });
    }
    if (name == QLatin1String("hardware/offline")) {
        const QString owner = requiredText(args, "activation_id");
        // Leaving `offline` out means true. Any value other than true or "true" lifts the block,
        // after which the TTL alone decides.
        const bool offline = !args.contains("offline") || args["offline"] == true
                || args["offline"] == "true";
        if (offline)
            m_offline.insert(owner);
        else
            m_offline.remove(owner);
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    if (name == QLatin1String("hardware/jobs")) {
        const QString companyId = hardwareText(args, "company_id");
        Json jobs = Json::array();
        for (const Job &job : m_jobs) {
            // Without a company id the jobs of all companies are listed.
            if (companyId.isEmpty() || job.companyId == companyId)
                jobs.push_back(jobJson(job));
        }
        return HttpResponse::json(200, Json { { "jobs", jobs } });
    }
    return std::nullopt;
}

// Also restores the TTL, so a value set by one test does not carry over to the next.
void HardwareApi::reset()
{
    m_presence.clear();
    m_jobs.clear();
    m_offline.clear();
    m_ttlMs = DefaultTtlMs;
}

} // namespace korvane::cloud_double
