#include "domain/models/gib_invoice_record.h"

#include "platform/errors/app_error.h"

namespace korvane {
namespace {

struct GibCodeLabel
{
    const char *code;
    const char *label;
};

const GibCodeLabel kGibTypes[] = {
    { "SATIS", "Satış" }, { "IADE", "İade" }, { "ISTISNA", "İstisna" }, { "TEVKIFAT", "Tevkifat" }
};
const GibCodeLabel kGibStatuses[] = {
    { "draft", "Taslak" },           { "pending_sms", "SMS Onayı Bekliyor" },
    { "signed", "İmzalandı (Resmi)" }, { "cancelled", "İptal Edildi" },
    { "failed", "Başarısız" },
};
const GibCodeLabel kGibRecipientTypes[] = {
    { "individual", "Şahıs (TCKN)" },
    { "corporate", "Tüzel Kişi / Şirket (VKN)" },
    { "consumer", "Nihai Tüketici" },
};

template<typename Enum, size_t N>
Enum gibFromCode(const GibCodeLabel (&table)[N], const QString &code, Enum fallback)
{
    for (size_t i = 0; i < N; ++i) {
        if (code == QLatin1String(table[i].code))
            return Enum(i);
    }
    return fallback;
}

Json gibOptionalText(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

std::optional<QString> gibReadOptionalText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ArgumentError(QStringLiteral("gib_invoices.%1 is not a text").arg(QLatin1String(key)));
    return it->get<QString>();
}

double gibReadNumber(const Json &map, const char *key, double fallback)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

QString gibReadText(const Json &map, const char *key, const QString &fallback)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return fallback;
    return it->get<QString>();
}

Json gibParseStored(const Json &row, const char *key, const char *whenNull)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return *json::parse(whenNull);
    if (!it->is_string())
        throw ArgumentError(QStringLiteral("gib_invoices.%1 is not a text").arg(QLatin1String(key)));
    const auto parsed = json::parse(it->get<QString>().toUtf8());
    if (!parsed)
        throw ArgumentError(QStringLiteral("gib_invoices.%1 is not JSON").arg(QLatin1String(key)));
    return *parsed;
}

} // namespace

QString gibInvoiceTypeCode(GibInvoiceType type) { return QString::fromUtf8(kGibTypes[int(type)].code); }
QString gibInvoiceTypeLabel(GibInvoiceType type) { return QString::fromUtf8(kGibTypes[int(type)].label); }
GibInvoiceType gibInvoiceTypeFromCode(const QString &code)
{
    return gibFromCode(kGibTypes, code, GibInvoiceType::satis);
}

QString gibInvoiceStatusCode(GibInvoiceStatus status)
{
    return QString::fromUtf8(kGibStatuses[int(status)].code);
}
QString gibInvoiceStatusLabel(GibInvoiceStatus status)
{
    return QString::fromUtf8(kGibStatuses[int(status)].label);
}
GibInvoiceStatus gibInvoiceStatusFromCode(const QString &code)
{
    return gibFromCode(kGibStatuses, code, GibInvoiceStatus::draft);
}

QString gibRecipientTypeCode(GibRecipientType type)
{
    return QString::fromUtf8(kGibRecipientTypes[int(type)].code);
}
QString gibRecipientTypeLabel(GibRecipientType type)
{
    return QString::fromUtf8(kGibRecipientTypes[int(type)].label);
}

Json GibInvoiceRecipient::toMap() const
{
    Json map = Json::object();
    map["identifier"] = identifier;
    map["titleOrName"] = titleOrName;
    map["taxOffice"] = taxOffice;
    map["address"] = address;
    map["district"] = district;
    map["city"] = city;
    map["phone"] = gibOptionalText(phone);
    map["email"] = gibOptionalText(email);
    map["type"] = gibRecipientTypeCode(type);
    return map;
}

GibInvoiceRecipient GibInvoiceRecipient::fromMap(const Json &map)
{
    GibInvoiceRecipient recipient;
    if (!map.is_object())
        return recipient;
    recipient.identifier = gibReadText(map, "identifier", recipient.identifier);
    recipient.titleOrName = gibReadText(map, "titleOrName", recipient.titleOrName);
    recipient.taxOffice = gibReadText(map, "taxOffice", {});
    recipient.address = gibReadText(map, "address", {});
    recipient.district = gibReadText(map, "district", {});
    recipient.city = gibReadText(map, "city", {});
    if (const auto it = map.find("phone"); it != map.end() && it->is_string())
        recipient.phone = it->get<QString>();
    if (const auto it = map.find("email"); it != map.end() && it->is_string())
        recipient.email = it->get<QString>();
    recipient.type = gibFromCode(kGibRecipientTypes, gibReadText(map, "type", {}),
                                 GibRecipientType::consumer);
    return recipient;
}

Json GibInvoiceItem::toMap() const
{
    Json map = Json::object();
    map["name"] = name;
    map["quantity"] = quantity;
    map["unit"] = unit;
    map["unitPrice"] = unitPrice;
    map["vatRate"] = vatRate;
    map["discountAmount"] = discountAmount;
    map["lineTotalWithoutVat"] = lineTotalWithoutVat();
    map["vatAmount"] = vatAmount();
    map["lineTotalWithVat"] = lineTotalWithVat();
    return map;
}

GibInvoiceItem GibInvoiceItem::fromMap(const Json &map)
{
    GibInvoiceItem item;
    if (!map.is_object())
        return item;
    item.name = gibReadText(map, "name", {});
    item.quantity = gibReadNumber(map, "quantity", 1);
    item.unit = gibReadText(map, "unit", QStringLiteral("C62"));
    item.unitPrice = gibReadNumber(map, "unitPrice", 0);
    item.vatRate = gibReadNumber(map, "vatRate", 20);
    item.discountAmount = gibReadNumber(map, "discountAmount", 0);
    return item;
}

Json GibInvoiceRecord::toMap() const
{
    Json itemsMap = Json::array();
    for (const GibInvoiceItem &item : items)
        itemsMap.push_back(item.toMap());
    Json row = Json::object();
    row["id"] = id;
    row["gib_uuid"] = gibOptionalText(gibUuid);
    row["invoice_number"] = gibOptionalText(invoiceNumber);
    row["sale_id"] = gibOptionalText(saleId);
    row["customer_id"] = gibOptionalText(customerId);
    row["recipient_json"] = QString::fromStdString(json::dump(recipient.toMap()));
    row["items_json"] = QString::fromStdString(json::dump(itemsMap));
    row["total_without_vat"] = totalWithoutVat;
    row["total_vat"] = totalVat;
    row["total_amount"] = totalAmount;
    row["invoice_type"] = gibInvoiceTypeCode(invoiceType);
    row["status"] = gibInvoiceStatusCode(status);
    row["note"] = gibOptionalText(note);
    row["html_content"] = gibOptionalText(htmlContent);
    row["created_at"] = json::toIso8601(createdAt);
    row["signed_at"] = signedAt ? Json(json::toIso8601(*signedAt)) : Json(nullptr);
    return row;
}

GibInvoiceRecord GibInvoiceRecord::fromMap(const Json &row)
{
    GibInvoiceRecord record;
    const auto id = row.find("id");
    if (id == row.end() || !id->is_string())
        throw ArgumentError(QStringLiteral("gib_invoices.id is not a text"));
    record.id = id->get<QString>();
    record.gibUuid = gibReadOptionalText(row, "gib_uuid");
    record.invoiceNumber = gibReadOptionalText(row, "invoice_number");
    record.saleId = gibReadOptionalText(row, "sale_id");
    record.customerId = gibReadOptionalText(row, "customer_id");
    record.recipient = GibInvoiceRecipient::fromMap(gibParseStored(row, "recipient_json", "{}"));
    const Json items = gibParseStored(row, "items_json", "[]");
    if (items.is_array()) {
        for (const Json &item : items)
            record.items.push_back(GibInvoiceItem::fromMap(item));
    }
    record.totalWithoutVat = gibReadNumber(row, "total_without_vat", 0);
    record.totalVat = gibReadNumber(row, "total_vat", 0);
    record.totalAmount = gibReadNumber(row, "total_amount", 0);
    record.invoiceType = gibInvoiceTypeFromCode(gibReadText(row, "invoice_type", {}));
    record.status = gibInvoiceStatusFromCode(gibReadText(row, "status", QStringLiteral("draft")));
    record.note = gibReadOptionalText(row, "note");
    record.htmlContent = gibReadOptionalText(row, "html_content");
    const auto created = row.find("created_at");
    const std::optional<QDateTime> createdAt =
            created == row.end() ? std::nullopt : json::readDateTime(*created);
    if (!createdAt)
        throw ArgumentError(QStringLiteral("gib_invoices.created_at is not an ISO-8601 time"));
    record.createdAt = *createdAt;
    if (const auto signedAt = row.find("signed_at"); signedAt != row.end() && !signedAt->is_null()) {
        record.signedAt = json::readDateTime(*signedAt);
        if (!record.signedAt)
            throw ArgumentError(QStringLiteral("gib_invoices.signed_at is not an ISO-8601 time"));
    }
    return record;
}

} // namespace korvane
