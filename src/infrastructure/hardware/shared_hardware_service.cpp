/*
 * Talks to the cloud service about hardware shared between workstations and keeps this
 * workstation's own devices announced. Each request starts from identity(), which supplies the
 * body or nothing; without it publishing, listing and claiming quietly do nothing, while queueing,
 * starting and reporting throw. Answers pass through strict readers that throw
 * SharedHardwareFormatError for a required field that is missing or mistyped. The presence runtime
 * sits on top: a re-armed single-shot timer calls publishNow(), which loads the devices, drops the
 * cloud ones and hands the rest to publishPresence(), with m_publishing keeping it to one publish
 * at a time.
 */
#include "infrastructure/hardware/shared_hardware_service.h"

#include "config/device_manager.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/hardware/device_hardware_profile_service.h"
#include "infrastructure/network/api_client.h"

#include <QPointer>
#include <QUrl>

#include <cmath>

namespace korvane {

namespace {

// Returns a reference into `json`, so the caller's object must outlive its use. A key that holds
// null counts as present here; the callers' own type checks reject it.
const Json &sharedRequired(const Json &json, const char *key)
{
    if (!json.is_object() || !json.contains(key))
        throw SharedHardwareFormatError(
                QStringLiteral("Ortak donanım yanıtında '%1' eksik.").arg(QLatin1String(key)));
    return json[key];
}

QString sharedRequiredText(const Json &json, const char *key)
{
    const Json &value = sharedRequired(json, key);
    if (!value.is_string())
        throw SharedHardwareFormatError(QStringLiteral("Ortak donanım yanıtında '%1' metin değil.")
                                                .arg(QLatin1String(key)));
    return value.get<QString>();
}

// A capability setting: absent or null gives the default, a number is truncated, anything else
// cannot be published.
qint64 sharedCapabilityInt(const Json &configuration, const char *key, qint64 fallback)
{
    if (!configuration.is_object() || !configuration.contains(key) || configuration[key].is_null())
        return fallback;
    const Json &value = configuration[key];
    if (value.is_number_integer())
        return value.get<qint64>();
    // Truncation goes toward zero, so 79.9 gives 79.
    if (value.is_number())
        return qint64(std::trunc(value.get<double>()));
    // A numeric string such as "80" ends here too, since text is not converted.
    throw SharedHardwareFormatError(
            QStringLiteral("'%1' ayarı sayı değil.").arg(QLatin1String(key)));
}

bool sharedConfigTrue(const Json &configuration, const char *key)
{
    // Only the boolean true switches a setting on; an absent key, null or the text "true" reads as
    // off.
    return configuration.is_object() && configuration.contains(key) && configuration[key] == true;
}

} // namespace

// Reads the fields in turn and throws at the first bad one, so a half-filled device never reaches
// the caller.
SharedHardwareDevice SharedHardwareDevice::fromJson(const Json &json)
{
    SharedHardwareDevice device;
    device.id = sharedRequiredText(json, "id");
    device.name = sharedRequiredText(json, "name");
    const QString type = sharedRequiredText(json, "type");
    const auto parsedType = parseHardwareDeviceType(type);
    if (!parsedType)
        throw SharedHardwareFormatError(QStringLiteral("Bilinmeyen donanım türü: ") + type);
    device.type = *parsedType;
    device.connectionType = sharedRequiredText(json, "connection_type");
    // Absent or null keeps the empty object the member starts with; any other non-object is an
    // error.
    if (json.contains("capabilities") && !json["capabilities"].is_null()) {
        if (!json["capabilities"].is_object())
            throw SharedHardwareFormatError(
                    QStringLiteral("Ortak donanım yanıtında 'capabilities' nesne değil."));
        device.capabilities = json["capabilities"];
    }
    // The language is checked for its type only; the struct has no member to keep it in.
    if (json.contains("language") && !json["language"].is_null() && !json["language"].is_string())
        throw SharedHardwareFormatError(
                QStringLiteral("Ortak donanım yanıtında 'language' metin değil."));
    // Neither flag is required: a missing or non-boolean value reads as false, so only an explicit
    // true marks a device as online or local.
    device.online = json.value("online", Json(false)) == true;
    device.isLocal = json.value("is_local", Json(false)) == true;
    const QString seen = sharedRequiredText(json, "last_seen_at");
    const auto lastSeen = parseIsoDateTimeText(seen);
    if (!lastSeen)
        throw SharedHardwareFormatError(QStringLiteral("Geçersiz 'last_seen_at': ") + seen);
    device.lastSeenAt = *lastSeen;
    return device;
}

ClaimedHardwareJob ClaimedHardwareJob::fromJson(const Json &json)
{
    ClaimedHardwareJob job;
    job.id = sharedRequiredText(json, "id");
    job.hardwareId = sharedRequiredText(json, "hardware_id");
    // Called for its check alone: a job without an operation text is refused, and the text is not
    // kept.
    sharedRequiredText(json, "operation");
    const Json &payload = sharedRequired(json, "payload");
    if (!payload.is_object())
        throw SharedHardwareFormatError(
                QStringLiteral("Ortak donanım işinde 'payload' nesne değil."));
    job.payload = payload;
    return job;
}

SharedHardwareService::SharedHardwareService(std::shared_ptr<ApiClient> api,
                                             std::shared_ptr<DeviceManager> identity)
    : m_api(std::move(api))
    , m_identity(std::move(identity))
{ }

std::optional<Json> SharedHardwareService::identity() const
{
    const auto token = m_api->jwtToken();
    // Holding a token is not enough: a session marked as invalidated counts as signed out even
    // while its token is still there.
    if (!token || token->isEmpty() || m_api->isSessionInvalidated())
        return std::nullopt;
    const QString deviceId = m_identity->getDeviceId();
    if (deviceId.isEmpty())
        return std::nullopt;
    Json body = Json::object();
    const QString activationId = m_identity->getDeviceActivationId();
    // The activation id is optional and its key is left out when empty; only the device id is
    // indispensable.
    if (!activationId.isEmpty())
        body["device_activation_id"] = activationId;
    body["device_id"] = deviceId;
    return body;
}

Json SharedHardwareService::presenceEntry(const HardwareDevice &device)
{
    // The same secret filter as the cloud copy of the registry: a terminal's key or a network
    // printer's password never reaches the company's other workstations.
    Json entry = DeviceHardwareProfileService::safeJson(device);
    const Json &c = device.configuration;
    entry["sharing_scope"] = hardwareConfigText(c, "sharingScope", QStringLiteral("company"));
    Json capabilities = Json::object();
    switch (device.type) {
    case HardwareDeviceType::receiptPrinter: {
        entry["language"] = "escPos";
        const qint64 paper = sharedCapabilityInt(c, "paperWidth", 58);
        capabilities["paperWidthMm"] = paper;
        // Any paper wider than 58 gets the wide head: 80 gives 576 dots, while 58 or a missing
        // setting gives 384.
        capabilities["printableWidthDots"] = paper > 58 ? 576 : 384;
        capabilities["cutter"] = sharedConfigTrue(c, "autoCut");
        capabilities["cashDrawer"] = sharedConfigTrue(c, "openDrawer");
        // An unset mode leaves the key out instead of publishing an empty text.
        if (const QString mode = hardwareConfigText(c, "turkishMode"); !mode.isEmpty())
            capabilities["turkishMode"] = mode;
        break;
    }
    case HardwareDeviceType::labelPrinter:
        entry["language"] = hardwareConfigText(c, "language", QStringLiteral("tspl"));
        capabilities["dpi"] = sharedCapabilityInt(c, "dpi", 203);
        capabilities["mediaWidthMm"] = sharedCapabilityInt(c, "labelWidthMm", 50);
        capabilities["mediaHeightMm"] = sharedCapabilityInt(c, "labelHeightMm", 30);
        capabilities["gapMm"] = sharedCapabilityInt(c, "labelGapMm", 2);
        // Unlike the receipt branch, the dot width is a setting of its own and is not worked out
        // from the media width.
        capabilities["printableWidthDots"] = sharedCapabilityInt(c, "printableWidthDots", 384);
        break;
    default:
        // Other kinds of device still carry both keys, as a null language and an empty
        // capabilities object.
        entry["language"] = nullptr;
    }
    entry["capabilities"] = std::move(capabilities);
    return entry;
}

QString SharedHardwareService::jobPath(const QString &jobId, const char *action)
{
    // Percent-encoding leaves dots as they are, so ".." has to be refused here. An id such as "a
    // b" passes and, with the action "start", gives "/api/v4/sync/hardware-jobs/a%20b/start".
    if (jobId.isEmpty() || jobId.contains(QLatin1Char('/')) || jobId.contains(QLatin1Char('?'))
        || jobId.contains(QLatin1Char('#')) || jobId.contains(QLatin1String("..")))
        throw ArgumentError(QStringLiteral("Geçersiz donanım işi kimliği: ") + jobId);
    return kJobsPath + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(jobId))
            + QLatin1Char('/') + QLatin1String(action);
}

QCoro::Task<> SharedHardwareService::publishPresence(QList<HardwareDevice> devices)
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        co_return;
    // All entries are built before the request, so one device with a non-numeric capability
    // setting makes the call throw with nothing sent. When no device is enabled the PUT still goes
    // out, carrying an empty array.
    Json hardware = Json::array();
    for (const HardwareDevice &device : devices) {
        if (device.enabled)
            hardware.push_back(presenceEntry(device));
    }
    (*body)["hardware"] = std::move(hardware);
    auto sending = m_api->put(kPresencePath, std::move(*body));
    co_await sending;
}

QCoro::Task<QList<SharedHardwareDevice>> SharedHardwareService::list()
{
    const auto keepAlive = shared_from_this();
    QList<SharedHardwareDevice> devices;
    std::optional<Json> body = identity();
    if (!body)
        co_return devices;
    auto sending = m_api->post(kListPath, std::move(*body));
    const ApiResponse response = co_await sending;
    const Json answer = response.json();
    if (!answer.is_object())
        throw SharedHardwareFormatError(QStringLiteral("Ortak donanım listesi nesne değil."));
    // A missing or null list means nothing is shared and gives an empty result; a value of another
    // type is a malformed answer and throws.
    if (!answer.contains("hardware") || answer["hardware"].is_null())
        co_return devices;
    if (!answer["hardware"].is_array())
        throw SharedHardwareFormatError(QStringLiteral("Ortak donanım listesi liste değil."));
    for (const Json &item : answer["hardware"]) {
        // Items that are not objects are skipped, but an object that does not read throws and
        // fails the whole list.
        if (item.is_object())
            devices.append(SharedHardwareDevice::fromJson(item));
    }
    co_return devices;
}

QCoro::Task<QString> SharedHardwareService::queuePrint(
        QString hardwareId, QString operation, QByteArray bytes, int copies, QString idempotencyKey)
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    // Throws where list() and claim() return empty, because the caller expects a job id and no
    // returned text could say that nothing was queued.
    if (!body)
        throw StateError(QStringLiteral("Ortak yazıcı için aktif oturum gerekli."));
    (*body)["hardware_id"] = hardwareId;
    (*body)["operation"] = operation;
    (*body)["idempotency_key"] = idempotencyKey;
    (*body)["payload"] = Json { { "bytes_base64", QString::fromLatin1(bytes.toBase64()) },
                                { "copies", copies } };
    auto sending = m_api->post(kJobsPath, std::move(*body), idempotencyKey);
    const ApiResponse response = co_await sending;
    const Json answer = response.json();
    // The inner call returns a reference into `answer`, which lives until the coroutine ends; the
    // id leaves as a QString of its own.
    co_return sharedRequiredText(sharedRequired(answer, "job"), "id");
}

QCoro::Task<std::optional<ClaimedHardwareJob>> SharedHardwareService::claim()
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        co_return std::nullopt;
    auto sending = m_api->post(kClaimPath, std::move(*body));
    const ApiResponse response = co_await sending;
    const Json answer = response.json();
    if (!answer.is_object())
        throw SharedHardwareFormatError(QStringLiteral("Donanım işi yanıtı nesne değil."));
    // A missing, null or non-object job means nothing is waiting. Once it is an object, a bad
    // field throws instead.
    if (!answer.contains("job") || !answer["job"].is_object())
        co_return std::nullopt;
    co_return ClaimedHardwareJob::fromJson(answer["job"]);
}

QCoro::Task<> SharedHardwareService::markExecuting(QString jobId)
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        throw StateError(QStringLiteral("Donanım işi kimliği bulunamadı."));
    // Built before the request, so a refused job id throws with nothing sent.
    const QString path = jobPath(jobId, "start");
    auto sending = m_api->post(path, std::move(*body));
    co_await sending;
}

QCoro::Task<> SharedHardwareService::reportResult(QString jobId,
                                                  QString state,
                                                  std::optional<QString> errorCode,
                                                  std::optional<QString> errorMessage,
                                                  Json result)
{
    const auto keepAlive = shared_from_this();
    std::optional<Json> body = identity();
    if (!body)
        throw StateError(QStringLiteral("Donanım işi kimliği bulunamadı."));
    (*body)["state"] = state;
    (*body)["result"] = result.is_object() ? std::move(result) : Json::object();
    // Error texts that are not given leave their keys out of the body instead of sending null.
    if (errorCode)
        (*body)["error_code"] = *errorCode;
    if (errorMessage)
        (*body)["error_message"] = *errorMessage;
    const QString path = jobPath(jobId, "result");
    auto sending = m_api->post(path, std::move(*body));
    co_await sending;
}

SharedHardwarePresenceRuntime::SharedHardwarePresenceRuntime(
        std::shared_ptr<SharedHardwareService> service,
        Loader loader,
        int intervalMs,
        TimerSource *timers)
    : m_service(std::move(service))
    , m_loader(std::move(loader))
    , m_intervalMs(intervalMs)
    , m_timers(timers ? timers : &TimerSource::system())
{ }

bool SharedHardwarePresenceRuntime::isRunning() const
{
    return m_timer != nullptr;
}

void SharedHardwarePresenceRuntime::start()
{
    // m_timer doubles as the running flag, so a second start() neither arms another timer nor
    // publishes again.
    if (m_timer)
        return;
    // Arming first makes isRunning() true before the publish begins. The publish task is not
    // awaited: a QCoro task starts at once and runs on without its handle, and publishNow()
    // handles its own failures.
    scheduleNext();
    auto publishing = publishNow();
    Q_UNUSED(publishing);
}

void SharedHardwarePresenceRuntime::scheduleNext()
{
    // The timer holds only a weak reference, so a waiting tick does not keep the runtime alive.
    // The runtime must already be owned by a shared_ptr, or this reference is empty and the ticks
    // do nothing.
    const std::weak_ptr<SharedHardwarePresenceRuntime> weak = weak_from_this();
    m_timer = m_timers->startSingleShot(m_intervalMs, [weak] {
        const auto self = weak.lock();
        // dispose() leaves m_timer null, so a tick that still arrives neither publishes nor arms
        // the next one.
        if (!self || !self->m_timer)
            return;
        // Re-armed before publishing, so a slow publish does not push back the next tick; if it is
        // still running by then, that tick's publishNow() returns at once.
        self->scheduleNext();
        auto publishing = self->publishNow();
        Q_UNUSED(publishing);
    });
}

QCoro::Task<> SharedHardwarePresenceRuntime::publishNow()
{
    if (m_publishing)
        co_return;
    const auto keepAlive = shared_from_this();
    // Nothing suspends between the test above and this line, so two calls on the same thread
    // cannot both get through.
    m_publishing = true;
    try {
        auto loading = m_loader();
        const QList<HardwareDevice> devices = co_await loading;
        QList<HardwareDevice> local;
        for (const HardwareDevice &device : devices) {
            // A device reached through the cloud is not attached to this workstation, so
            // announcing it would offer hardware that is not its own.
            if (device.connectionType != HardwareConnectionType::cloud)
                local.append(device);
        }
        auto publishing = m_service->publishPresence(std::move(local));
        co_await publishing;
    } catch (...) {
        // The next tick tries again.
    }
    // Reached after success and failure alike, because the handler swallows everything; a flag
    // left set would block every later publish.
    m_publishing = false;
}

void SharedHardwarePresenceRuntime::dispose()
{
    // Stops the ticks only: a publish already under way runs to its end, and start() may be called
    // again afterwards.
    m_timer.reset();
}

} // namespace korvane
