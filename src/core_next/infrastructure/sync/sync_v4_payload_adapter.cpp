/*
 * Checks sales, financial movements, customers and products and turns them into sync events with a
 * JSON payload. Money arrives as whole kuruş and is sent in lira, in some payloads with the kuruş
 * beside it. Invalid input throws ArgumentError or StateError before an event is made. Sales are
 * written straight to text by writeSalePayload, which both sale builders share; the other builders
 * fill a Json tree. Every path ends in payloadEvent, which also sets the group and sequence that
 * the outbox sorts by, and no state is kept between calls.
 */
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"

#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

#include <cmath>
#include <cstdlib>

namespace korvane::core_next {
namespace {

// Serves the error messages only; payload amounts are written as numbers.
QString payloadLiraText(qint64 cents)
{
    return QString::fromStdString(json::dartNumber(SyncV4PayloadAdapter::centsIntToLira(cents)));
}

// Converted to UTC first, so the text does not depend on the time zone the caller's QDateTime
// carries.
Json payloadUtcTime(const QDateTime &time)
{
    return json::toIso8601(time.toUTC());
}

// A missing text and a blank one both become JSON null, so "  " gives null and " a " gives "a".
Json payloadTrimmedOrNull(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return Json();
    return text->trimmed();
}

// Sets only what describes the event; the other fields of SyncMutation keep their defaults. The
// timestamp is in milliseconds since the epoch, and the outbox orders ungrouped events by it.
SyncMutation payloadEvent(const QString &eventId,
                          const QString &entityType,
                          const QString &entityId,
                          const QString &operation,
                          Json payload,
                          const QDateTime &time,
                          std::optional<QString> groupId,
                          qint64 causalSequence)
{
    SyncMutation mutation;
    mutation.eventId = eventId;
    mutation.entityType = entityType;
    mutation.entityId = entityId;
    mutation.operation = operation;
    mutation.payload = std::move(payload);
    mutation.clientTimestamp = time.toMSecsSinceEpoch();
    mutation.groupId = std::move(groupId);
    mutation.causalSequence = causalSequence;
    return mutation;
}

// Recognises a weighed line that lacks the flag by its arithmetic, taking the quantity as grams
// and the price as per kilogram. 1500 at 4000 kuruş with a total of 6000 is weighed, since
// 6,000,000 / 1000 matches the total. 3 at 4000 with a total of 12000 is not, since the plain
// product already matches.
bool payloadIsWeighedLine(const SaleOrderItemEntity &item)
{
    if (item.isWeighed)
        return true;
    const qint64 price = item.unitPrice.value();
    // Without a positive price the product says nothing about the unit, so the line counts as
    // pieces.
    if (price <= 0)
        return false;
    const double product = double(item.quantity) * double(price);
    const double total = double(item.lineTotal.value());
    // Both halves are needed. For 1 piece at 4 kuruş with a total of 4, the second half alone
    // would hold, as 0.004 is within 5 of 4; the first half keeps such small lines as pieces.
    return std::fabs(product - total) > 5.0 && std::fabs(product / 1000.0 - total) <= 5.0;
}

// Debt is decided before the payment parts: debt with nothing paid is veresiye, and debt beside a
// payment is mixed. Only a sale without debt can become cash or card, and only when all its parts
// have that type.
QString payloadSaleMethod(MoneyCents debt, MoneyCents paid, const QList<PaymentSplitEntity> &parts)
{
    if (debt.value() >= 1 && paid.value() == 0)
        return QStringLiteral("veresiye");
    if (debt.value() != 0)
        return QStringLiteral("mixed");
    // An empty list must answer false here, otherwise a sale without payment parts would pass as
    // cash.
    const auto all = [&](PaymentType type) {
        if (parts.isEmpty())
            return false;
        for (const PaymentSplitEntity &part : parts)
            if (part.type != type)
                return false;
        return true;
    };
    if (all(PaymentType::cash))
        return QStringLiteral("cash");
    if (all(PaymentType::creditCard))
        return QStringLiteral("card");
    return QStringLiteral("mixed");
}

} // namespace

double SyncV4PayloadAdapter::toLira(MoneyCents amount)
{
    return centsIntToLira(amount.value());
}

// 1299 gives 12.99 as the nearest double. Comparisons in this code therefore use kuruş, and lira
// is made only for output.
double SyncV4PayloadAdapter::centsIntToLira(qint64 cents)
{
    return std::round(double(cents)) / 100.0;
}

namespace {

// A sale payload as the text json::dump writes of its tree, and the payment method it names.
struct SalePayloadText
{
    QString method;
    std::string text;
};

// Every key of the payload is plain ASCII, written as it stands.
void appendPayloadKey(std::string &out, std::string_view key)
{
    // The key is not escaped, so one with a quote or a backslash would break the JSON.
    out += '"';
    out += key;
    out += "\":";
}

void appendPayloadLira(std::string &out, MoneyCents amount)
{
    // The whole number goes over with its scale and is not divided here: 1250 at scale 2 stands
    // for 12.5 lira.
    json::appendDumpScaled(out, amount.value(), 2);
}

// The checks and the text of the sale event, keys in the order the server has always been sent.
// Written straight as text, without a tree of every line built only to be dumped.
SalePayloadText writeSalePayload(const SaleEventFacts &sale)
{
    // These names bind to the fields of SaleEventFacts by position, not by name. If two fields of
    // the same type, such as debt and discount, change places there, this list must change with
    // them, and the compiler will not notice.
    const auto &[saleTime,
                 customerId,
                 debt,
                 discount,
                 idempotencyKey,
                 items,
                 paid,
                 saleId,
                 payments,
                 total]
            = sale;
    if (items.isEmpty())
        throw ArgumentError(
                QStringLiteral("Satış en az bir ürün kalemi içermelidir (invalid_sale)."));
    // Sums the stored line totals rather than quantity times price, because a weighed line counts
    // grams against a price per kilogram.
    qint64 linesCents = 0;
    for (const SaleOrderItemEntity &item : items) {
        // Quantities are whole numbers, pieces or grams, so 1 is the smallest valid one for both.
        if (item.quantity < 1)
            throw ArgumentError(QStringLiteral(
                    "Satış kalemi miktarı pozitif olmalıdır (invalid_sale_item)."));
        if (item.unitPrice.isNegative())
            throw ArgumentError(QStringLiteral(
                    "Satış kalemi birim fiyatı negatif olamaz (invalid_sale_item)."));
        linesCents += item.lineTotal.value();
    }
    // Compared in kuruş: the lira tolerance of 0.05 is exactly 5 kuruş, without a real's error.
    const qint64 expected = std::max<qint64>(linesCents - discount.value(), 0);
    // Lines of 10000 with a discount of 500 expect 9500, so totals from 9495 to 9505 pass and 9506
    // throws. A discount above the line sum makes the expected total 0, not a negative amount.
    if (std::llabs(total.value() - expected) > 5)
        throw StateError(QStringLiteral("Satış genel toplamı ile kalemler toplamı uyuşmuyor "
                                        "(sale_total_mismatch): Toplam=")
                         + payloadLiraText(total.value()) + QStringLiteral(", Beklenen=")
                         + payloadLiraText(expected));
    // The method is derived from debt and payment parts, and the two checks below depend on it.
    // For veresiye and mixed sales the paid amount is not compared with the total.
    SalePayloadText payload { payloadSaleMethod(debt, paid, payments), {} };
    // A card payment must match in both directions: with 9500 expected, both 9494 and 9506 throw.
    if (payload.method == QLatin1String("card") && std::llabs(paid.value() - expected) > 5)
        throw StateError(
                QStringLiteral("Kart ile ödemede tam tahsilat zorunludur (invalid_full_payment)."));
    // Cash has a lower bound only. With 9500 expected, 10000 passes because the customer may hand
    // over more, and 9494 throws.
    if (payload.method == QLatin1String("cash") && paid.value() < expected - 5)
        throw StateError(QStringLiteral(
                "Nakit ödemede ödenen tutar toplamı karşılamalıdır (invalid_full_payment)."));

    // Rendered once, quotes included, and then appended as it is to each line and to the sale, so
    // all of them carry the same time.
    std::string createdAt;
    json::appendDumpText(createdAt, json::toIso8601(saleTime.toUTC()));
    std::string &out = payload.text;
    // An estimate that saves reallocations, 2800 bytes for ten lines. It is no limit; long names
    // simply make the string grow.
    out.reserve(400 + std::size_t(items.size()) * 240);
    out += '{';
    appendPayloadKey(out, "id");
    json::appendDumpText(out, saleId);
    out += ',';
    appendPayloadKey(out, "customer_id");
    // A missing customer id and a blank one both end as null, so the server gets no empty id.
    const QString customer = customerId ? customerId->trimmed() : QString();
    if (customer.isEmpty())
        out += "null";
    else
        json::appendDumpText(out, customer);
    out += ',';
    appendPayloadKey(out, "total_amount");
    appendPayloadLira(out, total);
    out += ',';
    appendPayloadKey(out, "paid_amount");
    appendPayloadLira(out, paid);
    out += ',';
    appendPayloadKey(out, "discount_amount");
    appendPayloadLira(out, discount);
    out += ',';
    appendPayloadKey(out, "payment_method");
    json::appendDumpText(out, payload.method);
    out += ',';
    appendPayloadKey(out, "idempotency_key");
    json::appendDumpText(out, idempotencyKey);
    out += ',';
    appendPayloadKey(out, "items");
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        const SaleOrderItemEntity &item = items[i];
        if (i > 0)
            out += ',';
        // One answer drives both the scale of the quantity and the is_weighed flag, so the two
        // cannot disagree. 1500 goes out as 1.5 with true, or as 1500 with false.
        const bool weighed = payloadIsWeighedLine(item);
        out += '{';
        appendPayloadKey(out, "id");
        json::appendDumpText(out, item.id);
        out += ',';
        appendPayloadKey(out, "product_id");
        json::appendDumpText(out, item.productId);
        out += ',';
        appendPayloadKey(out, "product_name");
        json::appendDumpText(out, item.productName);
        out += ',';
        appendPayloadKey(out, "quantity");
        // Weighed lines hold grams, sent as kilograms.
        json::appendDumpScaled(out, item.quantity, weighed ? 3 : 0);
        out += ',';
        appendPayloadKey(out, "is_weighed");
        out += weighed ? "true" : "false";
        out += ',';
        appendPayloadKey(out, "unit_price");
        appendPayloadLira(out, item.unitPrice);
        out += ',';
        appendPayloadKey(out, "subtotal");
        appendPayloadLira(out, item.lineTotal);
        out += ',';
        appendPayloadKey(out, "created_at");
        out += createdAt;
        out += '}';
    }
    // The comma belongs to the created_at key that follows. Commas are placed by hand throughout,
    // so a key added or removed must take its own along.
    out += "],";
    appendPayloadKey(out, "created_at");
    out += createdAt;
    out += '}';
    return payload;
}

// The sale's event (group the sale id, sequence 1) around `payload`.
SyncMutation saleEvent(const SaleEventFacts &sale, Json payload)
{
    // Each call draws a new event id, so building the same sale twice gives two different events.
    // The idempotency key in the payload comes from the caller and does not change with it.
    return payloadEvent(crypto::uuidV4(),
                        QStringLiteral("sale"),
                        sale.saleId,
                        QStringLiteral("UPSERT"),
                        std::move(payload),
                        sale.saleTime,
                        sale.saleId,
                        1);
}

} // namespace

SyncMutation SyncV4PayloadAdapter::buildSaleMutation(const SaleEventFacts &sale)
{
    // Read back from the text the checkout stores, so the tree and the stored row cannot part.
    return saleEvent(sale, json::parse(writeSalePayload(sale).text).value());
}

SyncV4PayloadAdapter::SaleEventRow
SyncV4PayloadAdapter::buildSaleEventRow(const SaleEventFacts &sale)
{
    // The event is built with a null payload because the finished text is handed to the row
    // directly, which saves parsing and dumping it again. Text and method are separate members, so
    // moving the first leaves the second intact.
    SalePayloadText payload = writeSalePayload(sale);
    return { saleEvent(sale, Json()).toDbRow(std::move(payload.text)), std::move(payload.method) };
}

SyncMutation SyncV4PayloadAdapter::buildFinancialTransactionMutation(const QDateTime &time,
                                                                     const QString &customerId,
                                                                     MoneyCents debt,
                                                                     MoneyCents paid,
                                                                     const QString &paymentMethod,
                                                                     const QString &saleId,
                                                                     MoneyCents total)
{
    // The first new UUID is the event id, the second the id of the transaction. Sharing the sale
    // id as group with sequence 2 places this event after the sale's own, which has sequence 1,
    // when the outbox sorts them.
    return buildFinancialMutation(time, customerId, debt, crypto::uuidV4(), crypto::uuidV4(), paid,
                                  paymentMethod, saleId, total, QStringLiteral("sale"),
                                  FinancialExtras { 2, QString(QLatin1String("")), saleId });
}

SyncMutation SyncV4PayloadAdapter::buildFinancialMutation(const QDateTime &time,
                                                          const QString &customerId,
                                                          MoneyCents debt,
                                                          const std::optional<QString> &eventId,
                                                          const QString &transactionId,
                                                          MoneyCents paid,
                                                          const std::optional<QString> &paymentMethod,
                                                          const std::optional<QString> &referenceId,
                                                          MoneyCents amount,
                                                          const QString &type,
                                                          const FinancialExtras &extras)
{
    // The trimmed id is used both in the payload and as the entity id, so the two match.
    const QString id = transactionId.trimmed();
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Finansal işlem kimliği (id) boş olamaz."));
    if (customerId.trimmed().isEmpty())
        throw ArgumentError(
                QStringLiteral("Finansal işlem için geçerli bir customer_id zorunludur."));
    // Holds for every type, so the checks below can rely on amounts of zero or more. A refund or
    // cancellation is told by its type, not by a minus sign.
    if (amount.isNegative() || paid.isNegative() || debt.isNegative())
        throw ArgumentError(
                QStringLiteral("Negatif tutarlı finansal hareketler Sync V4 protokolünde "
                               "desteklenmez: Toplam=%1, Ödenen=%2, Borç=%3")
                        .arg(amount.value())
                        .arg(paid.value())
                        .arg(debt.value()));
    // A blank reference becomes null here, so the checks below treat it like a missing one.
    const Json reference = payloadTrimmedOrNull(referenceId);
    QString kind = type.trimmed().toLower();
    // "debt" is not an allowed type itself and must be replaced before the list is checked. " Debt
    // " with a reference becomes sale, and without one manual_debt.
    if (kind == QLatin1String("debt"))
        kind = reference.is_null() ? QStringLiteral("manual_debt") : QStringLiteral("sale");
    static const QStringList kAllowed { QStringLiteral("sale"),         QStringLiteral("payment"),
                                        QStringLiteral("collection"),   QStringLiteral("manual_debt"),
                                        QStringLiteral("cancellation"), QStringLiteral("refund") };
    if (!kAllowed.contains(kind))
        throw ArgumentError(QStringLiteral("Desteklenmeyen finansal işlem türü: \"") + type
                            + QStringLiteral("\" (İzin verilenler: ")
                            + kAllowed.join(QStringLiteral(", ")) + QLatin1Char(')'));

    const qint64 a = amount.value();
    const qint64 p = paid.value();
    const qint64 d = debt.value();
    const QString aText = payloadLiraText(a);
    const QString pText = payloadLiraText(p);
    const QString dText = payloadLiraText(d);
    if (kind == QLatin1String("manual_debt")) {
        // The whole amount must be debt, give or take 1 kuruş: for 5000 with nothing paid, a debt
        // of 4999 to 5001 passes.
        if (!(a > 0 && p == 0 && std::llabs(a - d) <= 1))
            throw StateError(QStringLiteral("Geçersiz manual_debt hareketi: amount (") + aText
                             + QStringLiteral(") pozitif olmalı, paid (0 olmalı, gelen ") + pText
                             + QStringLiteral("), debt (") + dText
                             + QStringLiteral(") amount ile eşit olmalıdır."));
    } else if (kind == QLatin1String("collection")) {
        // The money taken must equal the amount within 1 kuruş. The debt is not looked at for this
        // type.
        if (!(a > 0 && std::llabs(a - p) <= 1))
            throw StateError(QStringLiteral("Geçersiz collection hareketi: amount (") + aText
                             + QStringLiteral(") pozitif ve paid_amount (") + pText
                             + QStringLiteral(") ile eşit olmalıdır."));
    } else if (kind == QLatin1String("payment")) {
        // Only the amount is tested; paid and debt go out as given, beyond the check for negatives
        // above.
        if (!(a > 0))
            throw StateError(QStringLiteral("Geçersiz payment hareketi: amount (") + aText
                             + QStringLiteral(") pozitif olmalıdır."));
    } else if (kind == QLatin1String("sale")) {
        // Paid and debt together must make up the amount within 5 kuruş: 10000 with 6000 paid
        // allows a debt from 3995 to 4005.
        if (std::llabs(a - p - d) > 5)
            throw StateError(QStringLiteral("Satış finansal işlem tutar dengesi hatalı: Tutar=")
                             + aText + QStringLiteral(", Ödenen=") + pText
                             + QStringLiteral(", Borç=") + dText);
    } else if (reference.is_null() || !(a > 0) || p > a || d > a) {
        // Only cancellation and refund get this far, as the other allowed types have their own
        // branches. Paid and debt are each held to the amount, but their sum is not compared with
        // it.
        throw StateError(QStringLiteral("Geçersiz ") + kind
                         + QStringLiteral(" hareketi: referenceId zorunludur ve tutar sınırları "
                                          "aşılmamalıdır."));
    }
    // The default applies only when no method is given; a given text is sent unchanged, even an
    // empty one.
    const QString method = paymentMethod
            ? *paymentMethod
            : (kind == QLatin1String("manual_debt") ? QStringLiteral("veresiye")
                                                     : QStringLiteral("cash"));

    const Json when = payloadUtcTime(time);
    Json payload = Json::object();
    payload["id"] = id;
    payload["type"] = kind;
    payload["customer_id"] = customerId.trimmed();
    payload["amount"] = toLira(amount);
    payload["paid_amount"] = toLira(paid);
    payload["debt_amount"] = toLira(debt);
    payload["reference_id"] = reference;
    payload["payment_method"] = method;
    payload["description"] = extras.description.value_or(QString(QLatin1String("")));
    payload["date"] = when;
    payload["created_at"] = when;
    // The whole kuruş amounts go beside the lira values, so the receiver can have them without the
    // rounding of a double.
    payload["amount_cents"] = a;
    payload["paid_amount_cents"] = p;
    payload["debt_amount_cents"] = d;
    // A caller that passes its own event id keeps the same identity when it builds the event
    // again; without one, each call makes a new event.
    return payloadEvent(eventId ? *eventId : crypto::uuidV4(),
                        QStringLiteral("financial_transaction"), id, QStringLiteral("UPSERT"),
                        std::move(payload), time, extras.groupId, extras.causalSequence);
}

SyncMutation SyncV4PayloadAdapter::buildCustomerMutation(const QString &customerId,
                                                         const QString &eventId,
                                                         bool deleted,
                                                         const QString &name,
                                                         const QString &operation,
                                                         const QDateTime &time,
                                                         const CustomerExtras &extras)
{
    const QString id = customerId.trimmed();
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Müşteri kimliği (id) boş olamaz."));
    // Only an UPSERT needs a name, so an event with another operation may carry a blank one. The
    // operation and the deleted flag are separate inputs, and neither is derived from the other.
    if (operation == QLatin1String("UPSERT") && name.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("Müşteri adı (name) boş olamaz (invalid_mutation)."));
    // Unlike phone and email, an address that is present but blank is sent as an empty text; only
    // a missing one becomes null.
    const Json address = extras.address ? Json(extras.address->trimmed()) : Json();
    const Json when = payloadUtcTime(time);
    Json payload = Json::object();
    payload["id"] = id;
    payload["name"] = name.trimmed();
    payload["phone"] = payloadTrimmedOrNull(extras.phone);
    payload["email"] = payloadTrimmedOrNull(extras.email);
    payload["address"] = address;
    // The same address text is sent under both keys, so a change to one must cover the other.
    payload["notes"] = address;
    payload["credit_limit"] = centsIntToLira(extras.creditLimitCents);
    payload["credit_limit_cents"] = extras.creditLimitCents;
    payload["balance_cents"] = extras.balanceCents;
    payload["status"] = deleted ? "inactive" : "active";
    payload["is_deleted"] = deleted ? 1 : 0;
    payload["created_at"] = when;
    payload["updated_at"] = when;
    // Without a group and with sequence 0, the outbox places the event by its own timestamp.
    return payloadEvent(eventId, QStringLiteral("customer"), id, operation, std::move(payload), time,
                        std::nullopt, 0);
}

SyncMutation SyncV4PayloadAdapter::buildProductMutation(const QString &category,
                                                        qint64 costCents,
                                                        const QString &eventId,
                                                        const std::optional<QString> &imageUrl,
                                                        double criticalThreshold,
                                                        qint64 minimumWeightGrams,
                                                        const QString &name,
                                                        qint64 priceCents,
                                                        const QString &productId,
                                                        const QString &saleType,
                                                        double stockQuantity,
                                                        const QString &unit,
                                                        const QDateTime &time,
                                                        std::optional<int> vatRate)
{
    // This one id also fills barcode and sku below, so a product has no separate value for either
    // in this payload.
    const QString id = productId.trimmed();
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Ürün kimliği (id) boş olamaz."));
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        throw ArgumentError(QStringLiteral("Ürün adı (name) boş olamaz (invalid_mutation)."));
    // Zero is accepted for both price and cost; only negative amounts are refused.
    if (priceCents < 0)
        throw ArgumentError(QStringLiteral("Ürün satış fiyatı negatif olamaz: %1 kuruş").arg(priceCents));
    if (costCents < 0)
        throw ArgumentError(
                QStringLiteral("Ürün maliyet fiyatı negatif olamaz: %1 kuruş").arg(costCents));
    // The server gets a unit and a category in every case: blank input becomes "adet" and "Genel",
    // other text is trimmed.
    const QString unitText = unit.trimmed().isEmpty() ? QStringLiteral("adet") : unit.trimmed();
    const QString categoryText
            = category.trimmed().isEmpty() ? QStringLiteral("Genel") : category.trimmed();
    // Only a missing rate becomes 20. An explicit 0 stays 0, so a product without VAT keeps its
    // rate.
    const int vat = vatRate.value_or(20);
    const Json when = payloadUtcTime(time);
    Json payload = Json::object();
    payload["id"] = id;
    payload["barcode"] = id;
    payload["name"] = trimmedName;
    payload["description"] = trimmedName;
    payload["price"] = centsIntToLira(priceCents);
    payload["purchase_price"] = centsIntToLira(costCents);
    payload["quantity"] = stockQuantity;
    payload["min_stock"] = criticalThreshold;
    payload["unit"] = unitText;
    payload["sale_type"] = saleType;
    payload["minimum_weight_grams"] = minimumWeightGrams;
    payload["category"] = categoryText;
    payload["vat"] = vat;
    payload["sku"] = id;
    // Passed on untrimmed: an empty text stays a text, and only a missing URL becomes null.
    payload["image_url"] = imageUrl ? Json(*imageUrl) : Json();
    payload["status"] = "active";
    payload["is_deleted"] = 0;
    payload["created_at"] = when;
    payload["updated_at"] = when;
    payload["price_cents"] = priceCents;
    payload["cost_price_cents"] = costCents;
    // Stock, threshold, VAT and category repeat values already set under other keys above. Both
    // names of a pair must get the same value, and category_id holds the category's text, not a
    // separate id.
    payload["stock_quantity"] = stockQuantity;
    payload["critical_threshold"] = criticalThreshold;
    payload["vat_rate"] = vat;
    payload["category_id"] = categoryText;
    return payloadEvent(eventId, QStringLiteral("product"), id, QStringLiteral("UPSERT"),
                        std::move(payload), time, std::nullopt, 0);
}

} // namespace korvane::core_next
