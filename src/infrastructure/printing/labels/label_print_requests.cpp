/*
 * Turns products and hazelnut sacks into stored label jobs. Both queue methods look up a printer
 * device, resolve one LabelMedia from it and the settings, and build a JSON payload per label from
 * that media. Product labels are then queued one by one, sack labels in a single repository call
 * followed by a wake of the runtime. A bad device value throws while the media is resolved, before
 * any job of the call exists.
 */
#include "infrastructure/printing/labels/label_print_requests.h"

#include "infrastructure/printing/labels/label_data.h"
#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_runtime.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace korvane {

namespace {

// The first of the device's capability and transport values that is present.
const Json *labelMediaValue(const std::optional<PrinterDeviceProfile> &device,
                            const char *capabilityKey,
                            const char *transportKey)
{
    // Without a device the caller falls back to the settings. The returned pointer points into the
    // device's own JSON, so it must not outlive the device.
    if (!device)
        return nullptr;
    // The order of the two pairs is the precedence: capabilities first, then the transport
    // configuration.
    for (const auto &[map, key] : { std::pair { &device->capabilities, capabilityKey },
                                    std::pair { &device->transportConfig, transportKey } }) {
        if (!map->is_object())
            continue;
        const auto found = map->find(key);
        // A null entry counts as absent, so a null capability still lets the transport value
        // through.
        if (found != map->end() && !found->is_null())
            return &*found;
    }
    return nullptr;
}

// Only an absent value takes the fallback; a present one of the wrong kind, such as the text "58",
// throws. The error names the capability key even when the value came from the transport
// configuration.
int labelMediaNumber(const std::optional<PrinterDeviceProfile> &device,
                     const char *capabilityKey,
                     const char *transportKey,
                     int fallback)
{
    const Json *value = labelMediaValue(device, capabilityKey, transportKey);
    if (!value)
        return fallback;
    if (!value->is_number())
        throw ArgumentError(QStringLiteral("Etiket yazıcısının \"%1\" değeri sayı değil.")
                                    .arg(QLatin1String(capabilityKey)));
    // Fractions are cut off, not rounded: 57.9 becomes 57.
    return int(std::trunc(value->get<double>()));
}

} // namespace

LabelMedia LabelMedia::resolve(const std::optional<PrinterDeviceProfile> &device,
                               const Settings &settings)
{
    LabelMedia media;
    media.widthMm = labelMediaNumber(device, "mediaWidthMm", "labelWidthMm", settings.labelWidthMm);
    media.heightMm
            = labelMediaNumber(device, "mediaHeightMm", "labelHeightMm", settings.labelHeightMm);
    media.gapMm = labelMediaNumber(device, "gapMm", "labelGapMm", settings.labelGapMm);
    media.dpi = labelMediaNumber(device, "dpi", "dpi", settings.labelDpi);
    // Width and dpi must be resolved before this, because the fallback is computed from them: 50
    // mm at 203 dpi is 399.6, so 400 dots.
    media.printableWidthDots
            = labelMediaNumber(device,
                               "printableWidthDots",
                               "printableWidthDots",
                               tspl::roundHalfAway(media.widthMm * double(media.dpi) / 25.4));
    media.autoDetectGap = settings.labelAutoDetectGap;
    // The setting stands unless the device has a flag of its own, and a device's false overrides a
    // true in the settings. The transport configuration uses a different key name than the
    // capabilities.
    if (const Json *flag = labelMediaValue(device, "autoDetectGap", "autoDetectLabelGap")) {
        if (!flag->is_boolean())
            throw ArgumentError(QStringLiteral(
                    "Etiket yazıcısının \"autoDetectGap\" değeri doğru/yanlış değil."));
        media.autoDetectGap = flag->get<bool>();
    }
    return media;
}

void LabelMedia::appendTo(Json &payload) const
{
    payload["labelWidthMm"] = widthMm;
    payload["labelHeightMm"] = heightMm;
    payload["labelGapMm"] = gapMm;
    payload["labelDpi"] = dpi;
    payload["printableWidthDots"] = printableWidthDots;
    payload["autoDetectGap"] = autoDetectGap;
}

namespace labelPayloads {

// The product id serves as the barcode and, behind "product|", as the QR text: id 42 gives
// "product|42". Batch number and unit price are left unset, so toMap writes them as null. The time
// comes from the caller.
Json productLabel(const ProductEntity &product,
                  const Settings &settings,
                  const LabelMedia &media,
                  const QDateTime &now,
                  const std::optional<QByteArray> &logo)
{
    LabelModel label;
    label.productName = product.name;
    label.weight = 1.0;
    label.price = product.price;
    label.barcode = product.id;
    label.qrData = QStringLiteral("product|") + product.id;
    label.timestamp = now;
    label.brand = product.brand;
    label.unit = product.unit;
    label.shelfCode = product.shelfCode;
    label.businessName = settings.businessName;
    label.origin = product.origin;
    label.vat = product.vat;
    Json payload = Json::object();
    payload["labels"] = Json::array({ label.toMap() });
    media.appendTo(payload);
    // Without a logo the key is left out altogether rather than written as null.
    if (logo)
        payload["logoBytesBase64"] = QString::fromLatin1(logo->toBase64());
    return payload;
}

Json sackLabel(const CustomerEntity &customer,
               const CustomerHazelnutEscrowEntity &escrow,
               const Settings &settings,
               const LabelMedia &media,
               int sackIndex,
               int totalSacks)
{
    // A missing or empty receipt number is replaced by the first eight characters of the escrow id
    // in upper case, so "a1b2c3d4-77" prints as "A1B2C3D4". The result goes out under both
    // receiptNo and orderNo.
    const QString receiptNo = escrow.receiptNo && !escrow.receiptNo->isEmpty()
            ? *escrow.receiptNo
            : escrow.id.left(8).toUpper();
    Json payload = Json::object();
    payload["isSackLabel"] = true;
    payload["receiptNo"] = receiptNo;
    payload["orderNo"] = receiptNo;
    payload["customerName"] = customer.name;
    payload["customerPhone"] = customer.phone.isEmpty() ? Json(nullptr) : Json(customer.phone);
    payload["sackIndex"] = sackIndex;
    payload["totalSacks"] = totalSacks;
    payload["rendiment"] = escrow.rendiment;
    payload["netKg"] = escrow.netKg;
    payload["grossKg"] = escrow.grossKg;
    payload["tareKg"] = escrow.tareKg;
    // Only an absent warehouse name gets the default; an empty one is kept as it is.
    payload["warehouseName"] = escrow.warehouseName.value_or(QStringLiteral("Ana Depo"));
    payload["businessName"] = settings.businessName;
    payload["timestamp"] = json::toIso8601(escrow.createdAt);
    // The printable width stays the one of the device's own width, before the fallback size.
    LabelMedia shown = media;
    // Sizes below 1 mm are replaced on a copy, so a width of 0 is sent as 50 while
    // printableWidthDots goes out unchanged.
    shown.widthMm = media.widthMm < 1 ? 50 : media.widthMm;
    shown.heightMm = media.heightMm < 1 ? 30 : media.heightMm;
    shown.appendTo(payload);
    return payload;
}

QByteArray storedLogo(const QByteArray &loaded)
{
    static constexpr QSize kLargestShown(400, 128);
    QBuffer buffer;
    buffer.setData(loaded);
    // The buffer is not opened here because QImageReader opens a closed device itself.
    QImageReader reader(&buffer);
    // The scaled copy is saved from the decoded pixels, so any orientation stored in the image has
    // to be applied to them on reading.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An image whose size cannot be read, or that already fits, is returned here without being
    // decoded.
    if (!size.isValid()
        || (size.width() <= kLargestShown.width() && size.height() <= kLargestShown.height()))
        return loaded;
    const QImage image = reader.read();
    if (image.isNull())
        return loaded;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // The tighter side decides the scale: 2000 × 1000 shrinks by 0.128 to 256 × 128.
    image.scaled(kLargestShown, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&out, "PNG");
    return png;
}

} // namespace labelPayloads

QCoro::Task<QList<PrintJobRecord>>
SqlitePrintingApplicationService::queueProductLabels(QList<ProductEntity> products,
                                                     Settings settings)
{
    // With no route for product labels the device stays empty and the media comes from the
    // settings alone.
    std::optional<PrinterDeviceProfile> device;
    if (const auto route = m_repository->getRoute(PrintDocumentKind::productLabel))
        device = m_repository->getDevice(route->deviceId);
    const LabelMedia media = LabelMedia::resolve(device, settings);
    std::optional<QByteArray> logo;
    // The logo is loaded and shrunk once, ahead of the loop, and the same bytes go into every job
    // of the call. Without an asset encoder the labels carry no logo.
    if (m_assets) {
        if (const auto loaded = co_await m_assets->loadLogo(settings.businessLogo))
            logo = labelPayloads::storedLogo(*loaded);
    }
    // One job per product, each stored on its own: a product that cannot be queued leaves the
    // earlier ones to print, and nothing prints a product label a second time.
    QList<PrintJobRecord> jobs;
    for (const ProductEntity &product : products) {
        jobs.append(co_await enqueuePayload(
                PrintDocumentKind::productLabel,
                labelPayloads::productLabel(
                        product, settings, media, Clock::instance().now(), logo),
                1));
    }
    co_return jobs;
}

QCoro::Task<QList<PrintJobRecord>>
SqlitePrintingApplicationService::queueHazelnutSackLabels(std::optional<int> sackCount,
                                                          CustomerEntity customer,
                                                          CustomerHazelnutEscrowEntity escrow,
                                                          Settings settings)
{
    // An explicit sack count wins over the one in the escrow, even when it is 0; anything below 1
    // queues nothing and touches no repository.
    const int count = sackCount ? *sackCount : int(escrow.sackCount);
    if (count < 1)
        co_return {};
    std::optional<PrinterDeviceProfile> device;
    // The device is only used for its media here. An order label route settles the choice even if
    // its device is not found; the fallbacks below run only when there is no such route.
    if (const auto route = m_repository->getRoute(PrintDocumentKind::orderLabel)) {
        device = m_repository->getDevice(route->deviceId);
    } else {
        if (const auto product = m_repository->getRoute(PrintDocumentKind::productLabel))
            device = m_repository->getDevice(product->deviceId);
        // Also reached when a product label route exists but yields no device. The first enabled
        // TSPL printer in repository order is taken.
        if (!device) {
            for (const PrinterDeviceProfile &candidate : m_repository->getDevices()) {
                if (candidate.enabled && candidate.language == PrinterLanguage::tspl) {
                    device = candidate;
                    break;
                }
            }
        }
    }
    const LabelMedia media = LabelMedia::resolve(device, settings);
    QList<QString> payloads;
    // Sacks are numbered from 1, so a count of 3 gives 1, 2 and 3, each with a total of 3. All
    // payloads are complete before the first is stored.
    for (int sack = 1; sack <= count; ++sack)
        payloads.append(QString::fromStdString(json::dump(
                labelPayloads::sackLabel(customer, escrow, settings, media, sack, count))));
    // All sacks of a call or none: the hazelnut screen prints directly when this fails, and a
    // half-queued lot would then print its first sacks twice.
    const QList<PrintJobRecord> jobs = co_await m_repository->enqueueAll(
            PrintDocumentKind::orderLabel, payloads, std::max(1, settings.labelPrinterCopies));
    // The wake follows the finished enqueue, so the jobs are already stored by then. It also runs
    // before the records are returned to the caller.
    co_await wakeRuntime();
    co_return jobs;
}

} // namespace korvane
