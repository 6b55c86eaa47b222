#include "infrastructure/printing/labels/tspl_label_renderers.h"

#include "domain/utils/flexible_date_time.h"
#include "infrastructure/printing/labels/canvas_order_label.h"
#include "infrastructure/printing/labels/canvas_shelf_label.h"
#include "infrastructure/printing/labels/label_data.h"
#include "infrastructure/printing/labels/order_content_measurement.h"
#include "infrastructure/printing/labels/order_label_text_engine.h"
#include "infrastructure/printing/labels/product_label_text_engine.h"
#include "infrastructure/printing/labels/sack_label_canvas.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "platform/logging/log_categories.h"

#include <QScopeGuard>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace korvane {
namespace {

using TsplKeyedValue = std::pair<const Json &, const char *>;

// The value under `key` when it is present and not null.
const Json *tsplPresent(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// The first present value of the candidates, tried in order.
const Json *tsplFirstPresent(std::initializer_list<TsplKeyedValue> candidates)
{
    for (const auto &[map, key] : candidates) {
        if (const Json *value = tsplPresent(map, key))
            return value;
    }
    return nullptr;
}

// The value as text: a text itself, a number as the payload wrote it, anything else its JSON.
QString tsplValueText(const Json &value)
{
    if (value.is_string())
        return value.get<QString>();
    if (value.is_number())
        return QString::fromStdString(json::dartNumber(value));
    return QString::fromStdString(json::dump(value));
}

std::optional<QString> tsplText(const Json *value)
{
    return value ? std::optional<QString>(tsplValueText(*value)) : std::nullopt;
}

// A number's integer part; any other value read as a whole decimal number; else the fallback.
int tsplInteger(const Json *value, int fallback)
{
    if (!value)
        return fallback;
    if (value->is_number_integer())
        return int(std::clamp<qint64>(value->get<qint64>(),
                                      std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    if (value->is_number()) {
        const double real = std::trunc(value->get<double>());
        return std::isfinite(real) && std::abs(real) <= std::numeric_limits<int>::max() ? int(real)
                                                                                        : fallback;
    }
    bool ok = false;
    const int parsed = tsplValueText(*value).trimmed().toInt(&ok);
    return ok ? parsed : fallback;
}

// A number as it is; any other value read as a decimal number with a point; else the fallback.
double tsplReal(const Json *value, double fallback)
{
    if (!value)
        return fallback;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double parsed = tsplValueText(*value).toDouble(&ok);
    return ok ? parsed : fallback;
}

bool tsplIsTrue(const Json &map, const char *key)
{
    const Json *value = tsplPresent(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool tsplNotFalse(const Json &map, const char *key)
{
    const Json *value = tsplPresent(map, key);
    return !(value && value->is_boolean() && !value->get<bool>());
}

Json tsplSnapshotMap(const QString &text, const char *what)
{
    const auto value = json::parse(text.toUtf8());
    if (!value)
        throw FormatError(QStringLiteral("The %1 is not JSON.").arg(QLatin1String(what)), text);
    if (!value->is_object())
        throw TypeError(QStringLiteral("The %1 is not a map.").arg(QLatin1String(what)));
    return *value;
}

// An optional value that must be of one kind when it is there.
const Json *
tsplTyped(const Json &map, const char *key, bool (Json::*isKind)() const noexcept, const char *kind)
{
    const Json *value = tsplPresent(map, key);
    if (value && !((*value).*isKind)())
        throw TypeError(QStringLiteral("The label's \"%1\" is not %2.")
                                .arg(QLatin1String(key), QLatin1String(kind)));
    return value;
}

// The payload's "timestamp": a text when present. An unreadable order time fails the label; an
// unreadable sack time leaves the sack label to print the current time.
std::optional<QDateTime> tsplTimestamp(const Json &payload, bool unreadableFails)
{
    const Json *value = tsplTyped(payload, "timestamp", &Json::is_string, "a text");
    if (!value)
        return std::nullopt;
    const QString text = value->get<QString>();
    const auto parsed = parseIsoDateTimeText(text);
    if (!parsed && unreadableFails)
        throw FormatError(QStringLiteral("The label's timestamp is not an ISO-8601 time."), text);
    return parsed;
}

// The width or height: a sack label never narrower than the media, anything else as its payload
// asks, then the media's, then the design's.
int tsplSide(bool sack,
             int payloadMm,
             int mediaMm,
             const Json &design,
             const char *designKey,
             int fallback)
{
    if (sack && payloadMm < mediaMm)
        return mediaMm;
    if (payloadMm > 0)
        return payloadMm;
    if (mediaMm >= 1)
        return mediaMm;
    return tsplInteger(tsplPresent(design, designKey), fallback);
}

std::optional<QByteArray> tsplLogo(const Json &payload)
{
    const Json *value = tsplTyped(payload, "logoBytesBase64", &Json::is_string, "a text");
    if (!value)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value->get<QString>().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("The label's logo is not Base64 text."));
    return *decoded;
}

// The font labels are drawn with when nothing may wait for it: the alias reaches the label font
// once it has been registered, the platform's default font before.
std::optional<QString> tsplLoadedFontFamily()
{
    return TsplCanvasLabelEngine::labelFontFamily();
}

// Everything a product-label job prints, read before the first label is laid out.
struct TsplProductJob
{
    TsplJobMedia media;
    Json design;
    std::optional<QByteArray> logo;
    QList<LabelModel> labels;
};

TsplProductJob tsplProductJob(const PrintJobRecord &job)
{
    const TsplJobMaps maps = TsplJobMaps::read(job);
    TsplProductJob out;
    out.media = maps.media();
    out.design = maps.design;
    out.logo = tsplLogo(maps.payload);
    if (const Json *labels = tsplTyped(maps.payload, "labels", &Json::is_array, "a list")) {
        for (const Json &label : *labels) {
            if (!label.is_object())
                throw TypeError(QStringLiteral("A label of the job is not a map."));
            out.labels.append(LabelModel::fromMap(label));
        }
    }
    return out;
}

QByteArray tsplProductLabels(const TsplProductJob &job, const std::optional<QString> &family,
                             const QString &jobId)
{
    // What a label could not print as asked goes to the print log under the job's id.
    QStringList notes;
    const auto logNotes = qScopeGuard([&] {
        for (const QString &note : std::as_const(notes))
            qCWarning(lcPrint).noquote() << QStringLiteral("Yazdırma işi %1: %2").arg(jobId, note);
    });
    const TsplJobMedia &m = job.media;
    const Json &design = job.design;
    // The media, the logo and the switches both engines take.
    const auto sameLabel = [&](auto &request) {
        request.widthMm = m.widthMm;
        request.heightMm = m.heightMm;
        request.gapMm = m.gapMm;
        request.dpi = m.dpi;
        request.direction = m.direction;
        request.printableWidthDots = m.printableWidthDots;
        request.logoBytes = job.logo;
        request.showBarcode = tsplNotFalse(design, "showBarcode");
        request.showBusinessName = tsplNotFalse(design, "showBusinessName");
        request.showPrice = tsplNotFalse(design, "showPrice");
    };
    QByteArray bytes;
    for (qsizetype i = 0; i < job.labels.size(); ++i) {
        if (m.canvas) {
            CanvasShelfLabelRequest request;
            sameLabel(request);
            request.label = job.labels[i];
            request.fontFamily = family;
            request.notes = &notes;
            bytes += generateShelfLabelBytes(request);
        } else {
            ProductLabelTextOptions options;
            sameLabel(options);
            // Only the first label of a job makes the printer look for the gap.
            options.autoDetectGap = m.autoDetectGap && i == 0;
            options.fontSize
                    = tsplText(tsplPresent(design, "fontSize")).value_or(QStringLiteral("Orta"));
            options.showBrand = tsplIsTrue(design, "showBrand");
            options.showVat = tsplIsTrue(design, "showVat");
            options.notes = &notes;
            bytes += ProductLabelTextEngine::generateLabelBytes(job.labels[i], options);
        }
    }
    return bytes;
}

// Everything an order-label job prints, read before anything is measured.
struct TsplOrderJob
{
    TsplJobMedia media;
    MediaProfile profile;
    HazelnutSackLabelRequest sack;
    OrderContentRequest content;
    CanvasOrderLabelRequest canvas;
    OrderLabelTextInput text;
};

HazelnutSackLabelRequest tsplSackRequest(const Json &p, const TsplJobMedia &m)
{
    HazelnutSackLabelRequest r;
    r.businessName = tsplText(tsplPresent(p, "businessName"));
    r.copies = 1;
    r.customerName = tsplText(tsplPresent(p, "customerName")).value_or(QString());
    r.dpi = m.dpi;
    r.gapMm = m.gapMm;
    r.grossKg = tsplReal(tsplPresent(p, "grossKg"), 0);
    r.netKg = tsplReal(tsplPresent(p, "netKg"), 0);
    r.tareKg = tsplReal(tsplPresent(p, "tareKg"), 0);
    r.rendiment = tsplReal(tsplPresent(p, "rendiment"), 50);
    r.heightMm = m.heightMm;
    r.printableWidthDots = m.printableWidthDots;
    r.receiptNo = tsplText(tsplPresent(p, "receiptNo"))
                          .value_or(tsplText(tsplPresent(p, "orderNo")).value_or(QString()));
    r.sackNo = tsplInteger(tsplPresent(p, "sackIndex"), 1);
    r.sackCount = tsplInteger(tsplPresent(p, "totalSacks"), 1);
    r.timestamp = tsplTimestamp(p, false);
    r.warehouseName = tsplText(tsplPresent(p, "warehouseName"));
    r.widthMm = m.widthMm;
    return r;
}

std::optional<Json> tsplOrderItems(const Json &payload)
{
    const Json *items = tsplTyped(payload, "items", &Json::is_array, "a list");
    if (!items)
        return std::nullopt;
    for (const Json &item : *items) {
        if (!item.is_object())
            throw TypeError(QStringLiteral("An item of the order label is not a map."));
    }
    return *items;
}

TsplOrderJob tsplOrderJob(const PrintJobRecord &job)
{
    const TsplJobMaps maps = TsplJobMaps::read(job);
    const Json &p = maps.payload;
    const Json &design = maps.design;
    TsplOrderJob out;
    const TsplJobMedia &m = out.media = maps.media();
    out.profile.widthMm = m.widthMm;
    out.profile.heightMm = m.heightMm;
    out.profile.gapMm = m.gapMm;
    out.profile.dpi = m.dpi;
    out.profile.printableWidthDots = m.printableWidthDots;
    out.profile.mode = m.gapMm > 0 ? MediaMode::gap : MediaMode::continuous;
    if (m.isSackLabel) {
        out.sack = tsplSackRequest(p, m);
        return out;
    }

    const QString orderNo = tsplText(tsplPresent(p, "orderNo")).value_or(QString());
    const QString customerName = tsplText(tsplPresent(p, "customerName")).value_or(QString());
    const std::optional<QString> phone = tsplText(tsplPresent(p, "customerPhone"));
    const double previousDebt = tsplReal(tsplPresent(p, "previousDebt"), 0);
    const QString paymentStatus
            = tsplText(tsplPresent(p, "paymentStatus")).value_or(QStringLiteral("Bilinmiyor"));
    const QString productName = tsplText(tsplPresent(p, "productName")).value_or(QString());
    const double quantity = tsplReal(tsplPresent(p, "quantity"), 1);
    const std::optional<Json> items = tsplOrderItems(p);
    std::optional<QString> note;
    if (const Json *value = tsplTyped(p, "note", &Json::is_string, "a text"))
        note = value->get<QString>();
    const std::optional<QDateTime> timestamp = tsplTimestamp(p, true);
    std::optional<double> totalAmount;
    if (const Json *value = tsplPresent(p, "totalAmount"))
        totalAmount = tsplReal(value, 0);
    const double discount = tsplReal(tsplPresent(p, "discountAmount"), 0);
    std::optional<int> itemsCount;
    if (const Json *value = tsplTyped(p, "itemsCount", &Json::is_number_integer, "an integer"))
        itemsCount = tsplInteger(value, 0);
    const std::optional<QString> qrData
            = tsplText(tsplFirstPresent({ { p, "qrData" }, { p, "orderNo" } }));

    const bool showCustomerName = tsplNotFalse(design, "showCustomerName");
    const bool showOrderNo = tsplNotFalse(design, "showOrderNo");
    const bool showDate = tsplNotFalse(design, "showDate");
    const bool showTotalAmount = tsplNotFalse(design, "showTotalAmount");
    const bool showItemsCount = tsplNotFalse(design, "showItemsCount");
    const bool showQrCode = tsplNotFalse(design, "showQrCode");
    const bool paginate = tsplNotFalse(design, "paginateOnOverflow");
    const QString fontSize
            = tsplText(tsplPresent(design, "fontSize")).value_or(QStringLiteral("Orta"));

    OrderContentRequest &c = out.content;
    c.customerName = customerName;
    c.customerPhone = phone;
    c.fontSize = fontSize;
    c.items = items;
    c.media = out.profile;
    c.discountAmount = discount;
    c.previousDebt = previousDebt;
    c.quantity = quantity;
    c.note = note;
    c.orderNo = orderNo;
    c.paymentStatus = paymentStatus;
    c.productName = productName;
    c.qrData = qrData;
    c.showCustomerName = showCustomerName;
    c.showDate = showDate;
    c.showOrderNo = showOrderNo;
    c.showQrCode = showQrCode;
    c.showTotalAmount = showTotalAmount;
    c.timestamp = timestamp;
    c.totalAmount = totalAmount;

    // What the measured content, the canvas and the text commands all show, and the printer
    // settings both engines draw for.
    const auto sameContent = [&c](auto &request) {
        request.customerName = c.customerName;
        request.customerPhone = c.customerPhone;
        request.quantity = c.quantity;
        request.note = c.note;
        request.orderNo = c.orderNo;
        request.paymentStatus = c.paymentStatus;
        request.productName = c.productName;
        request.showCustomerName = c.showCustomerName;
        request.showDate = c.showDate;
        request.showOrderNo = c.showOrderNo;
        request.showTotalAmount = c.showTotalAmount;
        request.totalAmount = c.totalAmount;
    };
    const auto samePrinter = [&m](auto &request) {
        request.direction = m.direction;
        request.dpi = m.dpi;
        request.printableWidthDots = m.printableWidthDots;
        request.gapMm = m.gapMm;
    };

    CanvasOrderLabelRequest &k = out.canvas;
    sameContent(k);
    samePrinter(k);
    k.fontSize = c.fontSize;
    k.discountAmount = c.discountAmount;
    k.previousDebt = c.previousDebt;
    k.timestamp = c.timestamp;
    k.showQrCode = c.showQrCode;
    k.qrData = c.qrData;
    k.paginateOnOverflow = paginate;
    k.items = c.items;

    OrderLabelTextInput &t = out.text;
    sameContent(t);
    samePrinter(t);
    t.autoDetectGap = m.autoDetectGap;
    t.copies = 1;
    t.debtAmount = c.previousDebt;
    t.createdAt = c.timestamp;
    t.showItemsCount = showItemsCount;
    t.paginate = paginate;
    t.itemsCount = itemsCount;
    if (items)
        t.items = QList<Json>(items->begin(), items->end());
    t.widthMm = m.widthMm;
    t.heightMm = m.heightMm;
    return out;
}

// Measures the order and sizes its page, for both engines: content that does not fit the media
// fails the job even when the text commands would print it.
void tsplSizeOrderPage(TsplOrderJob &job, const std::optional<QString> &family)
{
    job.content.fontFamily = family;
    const ContentSize content = DynamicLabelSizeEngine::measureOrderContent(job.content);
    job.canvas.targetPage = DynamicLabelSizeEngine::determineTargetSize(content, job.profile);
    job.canvas.fontFamily = family;
}

QByteArray tsplSackLabel(TsplOrderJob &job, const std::optional<QString> &family)
{
    job.sack.fontFamily = family;
    return generateHazelnutSackLabelBytes(job.sack);
}

} // namespace

TsplJobMaps TsplJobMaps::read(const PrintJobRecord &job)
{
    TsplJobMaps maps;
    maps.payload = tsplSnapshotMap(job.payloadJson, "label payload");
    maps.design = tsplSnapshotMap(job.designSnapshotJson, "design snapshot");
    maps.capability = tsplSnapshotMap(job.capabilitySnapshotJson, "capability snapshot");
    const Json transport = tsplSnapshotMap(job.transportSnapshotJson, "transport snapshot");
    maps.config = Json::object();
    if (const Json *config = tsplPresent(transport, "config")) {
        if (!config->is_object())
            throw TypeError(QStringLiteral("The transport snapshot's config is not a map."));
        maps.config = *config;
    }
    return maps;
}

TsplJobMedia TsplJobMaps::media() const
{
    const Json &p = payload;
    const Json &c = capability;
    TsplJobMedia m;
    m.isSackLabel = tsplIsTrue(p, "isSackLabel");
    const int mediaWidth = tsplInteger(
            tsplFirstPresent(
                    { { c, "mediaWidthMm" }, { c, "labelWidthMm" }, { config, "labelWidthMm" } }),
            0);
    const int mediaHeight = tsplInteger(tsplFirstPresent({ { c, "mediaHeightMm" },
                                                           { c, "labelHeightMm" },
                                                           { config, "labelHeightMm" } }),
                                        0);
    const int payloadWidth
            = tsplInteger(tsplFirstPresent({ { p, "labelWidthMm" }, { p, "widthMm" } }), 0);
    const int payloadHeight
            = tsplInteger(tsplFirstPresent({ { p, "labelHeightMm" }, { p, "heightMm" } }), 0);
    m.widthMm = tsplSide(m.isSackLabel, payloadWidth, mediaWidth, design, "widthMm", 50);
    m.heightMm = tsplSide(m.isSackLabel, payloadHeight, mediaHeight, design, "heightMm", 30);
    m.gapMm = tsplInteger(tsplFirstPresent({ { p, "labelGapMm" },
                                             { p, "gapMm" },
                                             { c, "gapMm" },
                                             { c, "labelGapMm" },
                                             { config, "labelGapMm" },
                                             { design, "gapMm" } }),
                          2);
    m.dpi = tsplInteger(tsplFirstPresent({ { p, "labelDpi" },
                                           { p, "dpi" },
                                           { c, "dpi" },
                                           { config, "dpi" },
                                           { design, "dpi" } }),
                        203);
    m.autoDetectGap = tsplIsTrue(p, "autoDetectGap") || tsplIsTrue(c, "autoDetectGap")
            || tsplIsTrue(config, "autoDetectLabelGap") || tsplIsTrue(design, "autoDetectGap");
    if (const Json *width = tsplFirstPresent({ { p, "printableWidthDots" },
                                               { c, "printableWidthDots" },
                                               { config, "printableWidthDots" } })) {
        if (!width->is_number_integer())
            throw TypeError(QStringLiteral("The printable width is not an integer."));
        m.printableWidthDots = tsplInteger(width, 0);
    }
    const Json *engine = tsplPresent(design, "engine");
    m.canvas = tsplNotFalse(design, "useCanvas")
            && !(engine && engine->is_string() && engine->get<QString>() == u"legacy");
    m.direction = tsplInteger(tsplPresent(c, "direction"), 0);
    return m;
}

bool TsplProductLabelRenderer::supports(PrintDocumentKind kind,
                                        const QString &rendererVersion) const
{
    return kind == PrintDocumentKind::productLabel && rendererVersion.startsWith(u"tspl-product");
}

RenderedPrintDocument TsplProductLabelRenderer::render(const PrintJobRecord &job) const
{
    return RenderedPrintDocument(
            tsplProductLabels(tsplProductJob(job), tsplLoadedFontFamily(), job.id));
}

QCoro::Task<RenderedPrintDocument> TsplProductLabelRenderer::renderAsync(PrintJobRecord job) const
{
    const TsplProductJob read = tsplProductJob(job);
    const std::optional<QString> family = co_await TsplCanvasLabelEngine::ensureFontLoaded();
    co_return RenderedPrintDocument(tsplProductLabels(read, family, job.id));
}

bool TsplOrderLabelRenderer::supports(PrintDocumentKind kind, const QString &rendererVersion) const
{
    return kind == PrintDocumentKind::orderLabel && rendererVersion.startsWith(u"tspl-order");
}

RenderedPrintDocument TsplOrderLabelRenderer::render(const PrintJobRecord &job) const
{
    TsplOrderJob read = tsplOrderJob(job);
    const std::optional<QString> family = tsplLoadedFontFamily();
    if (read.media.isSackLabel)
        return RenderedPrintDocument(tsplSackLabel(read, family));
    tsplSizeOrderPage(read, family);
    return RenderedPrintDocument(
            read.media.canvas ? generateOrderLabelBytes(read.canvas)
                              : OrderLabelTextEngine::generateOrderLabelBytes(read.text));
}

QCoro::Task<RenderedPrintDocument> TsplOrderLabelRenderer::renderAsync(PrintJobRecord job) const
{
    TsplOrderJob read = tsplOrderJob(job);
    const std::optional<QString> family = co_await TsplCanvasLabelEngine::ensureFontLoaded();
    if (read.media.isSackLabel)
        co_return RenderedPrintDocument(tsplSackLabel(read, family));
    tsplSizeOrderPage(read, family);
    if (!read.media.canvas)
        co_return RenderedPrintDocument(OrderLabelTextEngine::generateOrderLabelBytes(read.text));
    QCoro::Task<QByteArray> drawing = generateOrderLabelBytesAsync(read.canvas);
    const QByteArray bytes = co_await std::move(drawing);
    co_return RenderedPrintDocument(bytes);
}

} // namespace korvane
