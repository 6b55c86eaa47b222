/*
 * Sends a fixed sample document to one printer and waits until the job is reported delivered, then
 * records the user's word that the paper really came out. dispatch() builds the payload from the
 * device's media settings and the logo, queues it, gets the runtime going and polls the stored job
 * until it reaches a deciding state or time runs out. confirm() is the second half: it takes the
 * value dispatch() returned and closes the confirmation opened there. The repository carries the
 * job's state between the two, so the service itself holds only its collaborators and the wait
 * length.
 */
#include "infrastructure/printing/physical_print_test_service.h"

#include "domain/printing/printing_repository.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_runtime.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"

#include <QTimeZone>

#include <cmath>

namespace korvane {
namespace {

// One fixed instant for both label payloads, so repeated tests print the same content. It is built
// on first use and shared from then on.
const QDateTime &physicalTestTimestamp()
{
    static const QDateTime when(QDate(2026, 8, 4), QTime(12, 34), QTimeZone::utc());
    return when;
}

// A media value of one of the device's maps: absent (or null) there, or a number cut to an
// integer.
std::optional<int> physicalTestMediaValue(const Json &map, const char *key)
{
    // A map that is not an object also counts as having no value, so the caller moves on to its
    // next source instead of failing.
    if (!map.is_object() || !map.contains(key) || map.at(key).is_null())
        return std::nullopt;
    const Json &value = map.at(key);
    // A value of the wrong type is an error, not an absence: the text "58" throws and does not
    // fall through to another source.
    if (!value.is_number())
        throw TypeError(QStringLiteral("Yazıcı ayarındaki %1 değeri sayı değil.")
                                .arg(QString::fromLatin1(key)));
    // Cuts towards zero, so 57.9 becomes 57.
    if (value.is_number_float())
        return int(std::trunc(value.get<double>()));
    return int(value.get<qint64>());
}

// Writes the media under the same keys for both label kinds. The printable width is left out when
// unknown, so the payload never carries a made-up or null value for it.
void physicalTestAddMedia(Json &payload, const PhysicalPrintTestMedia &media)
{
    payload["labelWidthMm"] = media.labelWidthMm;
    payload["labelHeightMm"] = media.labelHeightMm;
    payload["labelGapMm"] = media.labelGapMm;
    payload["labelDpi"] = media.labelDpi;
    if (media.printableWidthDots)
        payload["printableWidthDots"] = *media.printableWidthDots;
}

} // namespace

// A null timer source selects the system one when a pause starts. The pointer is not owned, so a
// source passed in must outlive the service.
PhysicalPrintTestService::PhysicalPrintTestService(std::shared_ptr<PrintingRepository> repository,
                                                   std::shared_ptr<PrintingRuntime> runtime,
                                                   std::shared_ptr<PrintAssetEncoder> encoder,
                                                   std::chrono::milliseconds deliveryWait,
                                                   TimerSource *timers)
    : m_repository(std::move(repository))
    , m_runtime(std::move(runtime))
    , m_encoder(std::move(encoder))
    , m_deliveryWait(deliveryWait)
    , m_timers(timers)
{ }

// Settles each value separately: capabilities first, then the connection settings, then the
// default of PhysicalPrintTestMedia. A missing device behaves like one with two empty maps.
PhysicalPrintTestMedia PhysicalPrintTestService::mediaOf(const std::optional<PrinterDeviceProfile> &device)
{
    const Json none = Json::object();
    const Json &capabilities = device ? device->capabilities : none;
    const Json &config = device ? device->transportConfig : none;
    // The settings are read only when the capabilities have no value. A non-number in the
    // capabilities therefore throws even if the settings hold a good one, while a bad setting goes
    // unnoticed behind a present capability.
    const auto pick = [&](const char *capabilityKey, const char *configKey) {
        const auto fromCapabilities = physicalTestMediaValue(capabilities, capabilityKey);
        return fromCapabilities ? fromCapabilities : physicalTestMediaValue(config, configKey);
    };
    PhysicalPrintTestMedia media;
    // The two maps use different names for the same measure. With mediaWidthMm absent and
    // labelWidthMm at 58, the width is 58.
    media.labelWidthMm = pick("mediaWidthMm", "labelWidthMm").value_or(media.labelWidthMm);
    media.labelHeightMm = pick("mediaHeightMm", "labelHeightMm").value_or(media.labelHeightMm);
    media.labelGapMm = pick("gapMm", "labelGapMm").value_or(media.labelGapMm);
    media.labelDpi = pick("dpi", "dpi").value_or(media.labelDpi);
    // There is no default here: the width stays empty when neither map names it.
    media.printableWidthDots = pick("printableWidthDots", "printableWidthDots");
    return media;
}

// Builds a one-item receipt whose amounts agree: 1 × 299.95 is both the total and the sum paid.
// Accented names and a long item name exercise the encoding and the line layout.
Json PhysicalPrintTestService::receiptPayload(const std::optional<QByteArray> &logoRaster)
{
    Json document = Json::object();
    document["number"] = "FIZIKSEL-TEST";
    document["date"] = "04.08.2026 12:34";
    document["payment"] = "TEST";
    document["customerName"] = "Çığ ŞĞİÖÜçşı";
    // Every Turkish letter once, so the code page can be checked on paper.
    document["notes"] = "Türkçe karakter testi: Ç Ğ İ Ö Ş Ü ç ğ ı ş";
    document["total"] = 299.95;
    document["paid"] = 299.95;
    document["barcode"] = "1234567890";
    Json payload = Json::object();
    payload["business"] = Json { { "name", "KORVANE OS" } };
    payload["document"] = std::move(document);
    payload["items"] = Json::array(
            { Json { { "name", "Sağ kenar ölçüm ürünü" }, { "quantity", 1 }, { "unitPrice", 299.95 } } });
    payload["currency"] = "TL";
    // The key exists only when there is a raster, so a logo that could not be prepared leaves the
    // receipt without one.
    if (logoRaster)
        payload["logoEscPosBase64"] = QString::fromLatin1(logoRaster->toBase64());
    return payload;
}

// Builds a single product label. Fields without a sample value are set to null and not omitted,
// and the logo travels as its encoded file bytes, unlike the receipt's ready raster.
Json PhysicalPrintTestService::labelPayload(const std::optional<QByteArray> &logo,
                                            const PhysicalPrintTestMedia &media)
{
    // The label in the map form the product label renderer reads back: every key present.
    Json label = Json::object();
    label["productName"] = "Ürününüzün adı";
    label["weight"] = 1.0;
    label["price"] = 299.95;
    label["barcode"] = "1234567890";
    label["qrData"] = "physical-test";
    label["timestamp"] = json::toIso8601(physicalTestTimestamp());
    label["batchNo"] = nullptr;
    label["brand"] = nullptr;
    label["unit"] = "adet";
    label["shelfCode"] = nullptr;
    label["businessName"] = "KORVANE OS";
    label["origin"] = "TÜRKİYE";
    label["vat"] = nullptr;
    label["unitPrice"] = nullptr;
    Json payload = Json::object();
    payload["labels"] = Json::array({ std::move(label) });
    physicalTestAddMedia(payload, media);
    if (logo)
        payload["logoBytesBase64"] = QString::fromLatin1(logo->toBase64());
    return payload;
}

// Builds an order label with one line of 2 × 149.975, which matches the total of 299.95. It takes
// no logo.
Json PhysicalPrintTestService::orderLabelPayload(const PhysicalPrintTestMedia &media)
{
    Json payload = Json::object();
    payload["orderNo"] = "12345678";
    payload["customerName"] = "Örnek Müşteri";
    payload["productName"] = "Sipariş ürünü";
    payload["quantity"] = 2.0;
    payload["items"] = Json::array({ Json { { "product_name", "Sağ kenar ölçüm ürünü" },
                                            { "quantity", 2.0 },
                                            { "unit_price", 149.975 } } });
    payload["note"] = "Özenle hazırlayınız";
    payload["timestamp"] = json::toIso8601(physicalTestTimestamp());
    payload["totalAmount"] = 299.95;
    payload["itemsCount"] = 1;
    payload["businessName"] = nullptr;
    physicalTestAddMedia(payload, media);
    return payload;
}

// Chooses the sample for the document kind.
Json PhysicalPrintTestService::payloadFor(PrintDocumentKind kind,
                                          const std::optional<PrinterDeviceProfile> &device,
                                          const std::optional<QByteArray> &logo)
{
    // Read before the kind is looked at, so a media value that is not a number throws for a
    // receipt too, although receipts do not use it.
    const PhysicalPrintTestMedia media = mediaOf(device);
    switch (kind) {
    case PrintDocumentKind::orderLabel:
        return orderLabelPayload(media);
    case PrintDocumentKind::productLabel:
        return labelPayload(logo, media);
    // Leaves the switch for the receipt built below, which is also where a value outside the
    // listed kinds would end up.
    case PrintDocumentKind::receipt:
        break;
    }
    return receiptPayload(logo ? PrintAssetEncoder::toEscPosRaster(*logo, kReceiptLogoWidthDots)
                               : std::nullopt);
}

// Returns once the job is delivered and throws in the other outcomes. The parameters are taken by
// value because the coroutine still needs them after it has been suspended.
QCoro::Task<PhysicalPrintTestDispatch> PhysicalPrintTestService::dispatch(QString deviceId,
                                                                          PrintDocumentKind kind)
{
    // The wait outlasts whoever asked; the service stays until it ends.
    const auto keepAlive = weak_from_this().lock();
    // An unknown device is not rejected here; its payload is built from the default media.
    const std::optional<PrinterDeviceProfile> device = m_repository->getDevice(deviceId);
    // No source: the program's own logo.
    auto loading = m_encoder->loadLogo(std::nullopt);
    const std::optional<QByteArray> logo = co_await std::move(loading);
    // Settings are read into the payload before queueing, so a bad media value throws while there
    // is no job yet.
    const Json payload = payloadFor(kind, device, logo);
    const PrintJobRecord job = m_repository->enqueueForDevice(
            deviceId, kind, QString::fromStdString(json::dump(payload)));

    // A running runtime is asked to process the queue now, a stopped one is started. Either call
    // comes after queueing, so the job is already stored when it runs.
    if (m_runtime->isStarted()) {
        auto draining = m_runtime->processNow();
        co_await std::move(draining);
    } else {
        auto starting = m_runtime->start();
        co_await std::move(starting);
    }

    // The clock for the wait starts only here, so time spent on the logo and on the awaited
    // runtime call does not count against it.
    const QDateTime deadline = Clock::instance().now().addMSecs(m_deliveryWait.count());
    while (Clock::instance().now() < deadline) {
        // Reads the job afresh in each round, since the record returned by queueing would keep its
        // old state. The first read comes before any pause, so a job that is already delivered is
        // answered without delay.
        const std::optional<PrintJobRecord> current = m_repository->getJob(job.id);
        if (!current)
            throw StateError(QStringLiteral("Fiziksel test işi kayboldu."));
        switch (current->state) {
        case PrintJobState::delivered:
            // Opens the confirmation before the dispatch is handed back, so that confirm() has
            // something to resolve.
            m_repository->requestPhysicalConfirmation(job.id);
            co_return PhysicalPrintTestDispatch { job.id, deviceId, kind };
        case PrintJobState::failed:
        case PrintJobState::rejected:
        // The transport could not tell whether the paper came out: no verified delivery.
        case PrintJobState::awaitingUserCheck: {
            // A missing message and an empty one are treated alike, and both give the general
            // text.
            const QString message = current->errorMessage.value_or(QString());
            throw StateError(message.isEmpty()
                                     ? QStringLiteral("Test çıktısı yazıcıya teslim edilemedi.")
                                     : message);
        }
        // The remaining states decide nothing yet, so polling goes on.
        default:
            break;
        }
        co_await pause();
    }
    // Running out of time only ends the wait: the job is not cancelled here and may still be
    // printed later.
    throw PhysicalPrintTestTimeout(QStringLiteral("Yazıcı test işi zaman aşımına uğradı."),
                                   m_deliveryWait);
}

// Call it with the value from a successful dispatch(), after the user has seen the paper. The job
// is resolved first, and a device deleted in the meantime is no error: there is then just no test
// result to store.
QCoro::Task<> PhysicalPrintTestService::confirm(PhysicalPrintTestDispatch dispatch)
{
    m_repository->resolvePhysicalConfirmation(dispatch.jobId);
    std::optional<PrinterDeviceProfile> device = m_repository->getDevice(dispatch.deviceId);
    if (device) {
        // One reading serves both fields, so the update and test times are identical.
        const QDateTime now = Clock::instance().now();
        device->updatedAt = now;
        device->lastTestedAt = now;
        device->lastTestSucceeded = true;
        device->lastTestMessage = QStringLiteral("Fiziksel test çıktısı kullanıcı tarafından doğrulandı.");
        m_repository->saveDevice(*device);
    }
    co_return;
}

// Waits kPollMs between two reads without blocking the thread.
QCoro::Task<> PhysicalPrintTestService::pause()
{
    Completer<> elapsed;
    TimerSource &timers = m_timers ? *m_timers : TimerSource::system();
    // The callback completes its own copy of the completer, which ends the wait on the future
    // below. It is mutable because a captured copy is otherwise const.
    const auto timer = timers.startSingleShot(kPollMs, [elapsed]() mutable { elapsed.complete(); });
    co_await elapsed.future();
}

} // namespace korvane
