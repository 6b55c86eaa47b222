/*
 * Maps an invoice, its recipient and its lines to and from JSON. Three field tables pair each
 * member with a key and a kind, and the kind selects the overload of the reader or writer that
 * handles it, so reading and writing share one list. The row is read strictly where it must be and
 * keeps its recipient and lines as JSON text, while those inner maps are read with defaults. Enums
 * travel as codes from the label tables, whose order has to match the enum declarations.
 */
#include "domain/models/gib_invoice_record.h"

#include "domain/utils/record_fields.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

// A stored code with the label shown for it. An entry's position in its table is the numeric value
// of the enum member, so entries may be added or moved only together with the enum.
struct GibCodeLabel
{
    const char *code;
    const char *label;
};

const GibCodeLabel kGibTypes[] = {
    { "SATIS", "Satış" }, { "IADE", "İade" }, { "ISTISNA", "İstisna" }, { "TEVKIFAT", "Tevkifat" }
};
// Same order as GibInvoiceStatus: `pending_sms` at index 1 is pendingSms, `signed` at index 2 is
// signed_.
const GibCodeLabel kGibStatuses[] = {
    { "draft", "Taslak" },
    { "pending_sms", "SMS Onayı Bekliyor" },
    { "signed", "İmzalandı (Resmi)" },
    { "cancelled", "İptal Edildi" },
    { "failed", "Başarısız" },
};
const GibCodeLabel kGibRecipientTypes[] = {
    { "individual", "Şahıs (TCKN)" },
    { "corporate", "Tüzel Kişi / Şirket (VKN)" },
    { "consumer", "Nihai Tüketici" },
};

// Finds the code by an exact, case-sensitive comparison and casts its index to the enum. "IADE"
// sits at index 1 of kGibTypes and so becomes GibInvoiceType::iade, while "iade" matches nothing
// and gives none.
template<typename Enum, size_t N>
std::optional<Enum> gibOfCode(const GibCodeLabel (&table)[N], const QString &code)
{
    for (size_t i = 0; i < N; ++i) {
        if (code == QLatin1String(table[i].code))
            return Enum(i);
    }
    return std::nullopt;
}

// This and the two functions after it bind a table to its enum under a plain signature, which lets
// the field tables pass their addresses to Named.
std::optional<GibInvoiceType> gibTypeOfCode(const QString &code)
{
    return gibOfCode<GibInvoiceType>(kGibTypes, code);
}
std::optional<GibInvoiceStatus> gibStatusOfCode(const QString &code)
{
    return gibOfCode<GibInvoiceStatus>(kGibStatuses, code);
}
std::optional<GibRecipientType> gibRecipientTypeOfCode(const QString &code)
{
    return gibOfCode<GibRecipientType>(kGibRecipientTypes, code);
}

// Separates absent from wrong: a missing or null column is none, but a number or an object in a
// text column throws.
std::optional<QString> gibReadOptionalText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ArgumentError(
                QStringLiteral("gib_invoices.%1 is not a text").arg(QLatin1String(key)));
    return it->get<QString>();
}

// Only a JSON number counts; a number kept as text, such as "12", gives the fallback.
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

// Unpacks a column that holds JSON as text. A missing or null column yields the parsed whenNull,
// which has to be valid JSON because its result is dereferenced unchecked. A column holding a
// nested object instead of text throws, as does text that does not parse.
Json gibParseStored(const Json &row, const char *key, const char *whenNull)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return *json::parse(whenNull);
    if (!it->is_string())
        throw ArgumentError(
                QStringLiteral("gib_invoices.%1 is not a text").arg(QLatin1String(key)));
    const auto parsed = json::parse(it->get<QString>().toUtf8());
    if (!parsed)
        throw ArgumentError(QStringLiteral("gib_invoices.%1 is not JSON").arg(QLatin1String(key)));
    return *parsed;
}

// The recipient and line maps are read leniently, as the portal and older versions wrote them: a
// key that is missing or holds the wrong kind keeps the member's default, an unknown code too.
class GibMapReader
{
public:
    explicit GibMapReader(const Json &map)
        : m_map(map)
    { }

    // Being a template, this serves both plain and optional text members; a null or wrong kind
    // leaves the member untouched.
    template<typename Field>
    void read(const char *key, fields::Text, Field &field) const
    {
        if (const auto it = m_map.find(key); it != m_map.end() && it->is_string())
            field = it->get<QString>();
    }

    void read(const char *key, fields::Real, double &field) const
    {
        // Passing the member's present value as the fallback is what preserves its default, for
        // example a vatRate of 20 when the key is missing.
        field = gibReadNumber(m_map, key, field);
    }

    template<typename E>
    void read(const char *key, fields::Named<E> kind, E &field) const
    {
        // The tag carries the lookup function, so this one overload handles each enum the tables
        // name.
        if (const auto value = kind.parse(gibReadText(m_map, key, {})))
            field = *value;
    }

protected:
    // Held by reference, so the map must outlive the reader. fromMap meets this by creating the
    // reader as a temporary inside the readFields call.
    const Json &m_map;
};

// The invoice row itself: its id and times must be there, a present text must be text, and the
// nested maps are stored as JSON text; numbers and codes are read as leniently as in the maps.
class GibRowReader : public GibMapReader
{
public:
    using GibMapReader::GibMapReader;
    using GibMapReader::read;

    void read(const char *column, fields::RequiredText, QString &field) const
    {
        const auto it = m_map.find(column);
        if (it == m_map.end() || !it->is_string())
            throw ArgumentError(
                    QStringLiteral("gib_invoices.%1 is not a text").arg(QLatin1String(column)));
        field = it->get<QString>();
    }

    // For optional text this non-template overload is preferred over the inherited template. That
    // makes the row strict: a number in `note` throws here, while a number in the recipient's
    // `phone` is ignored.
    void read(const char *column, fields::Text, std::optional<QString> &field) const
    {
        field = gibReadOptionalText(m_map, column);
    }

    void read(const char *column, fields::Nested, GibInvoiceRecipient &field) const
    {
        // A null column is read as an empty object, which gives a recipient with all its defaults,
        // the final consumer.
        field = GibInvoiceRecipient::fromMap(gibParseStored(m_map, column, "{}"));
    }

    void read(const char *column, fields::Nested, QList<GibInvoiceItem> &field) const
    {
        // Valid JSON that is not an array leaves the list as it was. Lines are appended, so the
        // list has to be empty beforehand, as it is in the new record fromMap fills.
        const Json items = gibParseStored(m_map, column, "[]");
        if (items.is_array()) {
            for (const Json &item : items)
                field.push_back(GibInvoiceItem::fromMap(item));
        }
    }

    // A mandatory time: a missing column and an unreadable value end in the same error.
    void read(const char *column, fields::Time, QDateTime &field) const
    {
        const auto it = m_map.find(column);
        const auto when = it == m_map.end() ? std::nullopt : json::readDateTime(*it);
        if (!when)
            throw notATime(column);
        field = *when;
    }

    void read(const char *column, fields::Time, std::optional<QDateTime> &field) const
    {
        // An optional time may be missing or null, but a value that is present has to parse;
        // otherwise a damaged signing time would pass for an invoice that was never signed.
        if (const auto it = m_map.find(column); it != m_map.end() && !it->is_null()) {
            field = json::readDateTime(*it);
            if (!field)
                throw notATime(column);
        }
    }

private:
    static ArgumentError notATime(const char *column)
    {
        return ArgumentError(QStringLiteral("gib_invoices.%1 is not an ISO-8601 time")
                                     .arg(QLatin1String(column)));
    }
};

// Supplies the write overloads that are special to invoices and takes the rest from PlainWriter.
// The using declaration is needed because the overloads declared here would otherwise hide the
// inherited ones.
struct GibWriter : fields::PlainWriter<GibWriter>
{
    using PlainWriter::write;
    static Json write(fields::Named<GibInvoiceType>, GibInvoiceType type)
    {
        return gibInvoiceTypeCode(type);
    }
    static Json write(fields::Named<GibInvoiceStatus>, GibInvoiceStatus status)
    {
        return gibInvoiceStatusCode(status);
    }
    static Json write(fields::Named<GibRecipientType>, GibRecipientType type)
    {
        return gibRecipientTypeCode(type);
    }
    static Json write(fields::Nested, const GibInvoiceRecipient &recipient)
    {
        // Stored as a JSON string, not a nested object, because gibParseStored accepts only text
        // when the row is read back.
        return QString::fromStdString(json::dump(recipient.toMap()));
    }
    static Json write(fields::Nested, const QList<GibInvoiceItem> &items)
    {
        Json maps = Json::array();
        for (const GibInvoiceItem &item : items)
            maps.push_back(item.toMap());
        // An empty list is written as the text of an empty array, not as null.
        return QString::fromStdString(json::dump(maps));
    }
    static Json write(fields::Time, const QDateTime &when) { return json::toIso8601(when); }
};

// The invoice row and the two maps inside it, one entry a column or key, in the order toMap
// writes them.
// clang-format off
const auto &gibRecipientFields()
{
    using namespace fields;
    using R = GibInvoiceRecipient;
    // A tuple, since the entries differ in type, built once on the first call. The keys are the
    // stored format: renaming one would make existing recipients fall back to the member's
    // default.
    static const auto table = std::tuple {
        Field { &R::identifier,  "identifier",  Text {} },
        Field { &R::titleOrName, "titleOrName", Text {} },
        Field { &R::taxOffice,   "taxOffice",   Text {} },
        Field { &R::address,     "address",     Text {} },
        Field { &R::district,    "district",    Text {} },
        Field { &R::city,        "city",        Text {} },
        Field { &R::phone,       "phone",       Text {} },
        Field { &R::email,       "email",       Text {} },
        Field { &R::type,        "type",        Named { &gibRecipientTypeOfCode } },
    };
    return table;
}

const auto &gibItemFields()
{
    using namespace fields;
    using I = GibInvoiceItem;
    // Only the inputs of a line are listed. Its totals are computed, so they have no member to
    // read into.
    static const auto table = std::tuple {
        Field { &I::name,           "name",           Text {} },
        Field { &I::quantity,       "quantity",       Real {} },
        Field { &I::unit,           "unit",           Text {} },
        Field { &I::unitPrice,      "unitPrice",      Real {} },
        Field { &I::vatRate,        "vatRate",        Real {} },
        Field { &I::discountAmount, "discountAmount", Real {} },
    };
    return table;
}

const auto &gibInvoiceFields()
{
    using namespace fields;
    using G = GibInvoiceRecord;
    // The kind decides how strict a column is: RequiredText and the non-optional Time throw when
    // the value is missing, optional Text and Time become none, and Real and Named keep the
    // default.
    static const auto table = std::tuple {
        Field { &G::id,              "id",                RequiredText {} },
        Field { &G::gibUuid,         "gib_uuid",          Text {} },
        Field { &G::invoiceNumber,   "invoice_number",    Text {} },
        Field { &G::saleId,          "sale_id",           Text {} },
        Field { &G::customerId,      "customer_id",       Text {} },
        Field { &G::recipient,       "recipient_json",    Nested {} },
        Field { &G::items,           "items_json",        Nested {} },
        Field { &G::totalWithoutVat, "total_without_vat", Real {} },
        Field { &G::totalVat,        "total_vat",         Real {} },
        Field { &G::totalAmount,     "total_amount",      Real {} },
        Field { &G::invoiceType,     "invoice_type",      Named { &gibTypeOfCode } },
        Field { &G::status,          "status",            Named { &gibStatusOfCode } },
        Field { &G::note,            "note",              Text {} },
        Field { &G::htmlContent,     "html_content",      Text {} },
        Field { &G::createdAt,       "created_at",        Time {} },
        Field { &G::signedAt,        "signed_at",         Time {} },
    };
    return table;
}
// clang-format on

} // namespace

QString gibInvoiceTypeCode(GibInvoiceType type)
{
    // The enum value is used directly as an index without a range check, so each member needs its
    // entry in the table. The other code and label functions rely on the same rule.
    return QString::fromUtf8(kGibTypes[int(type)].code);
}
QString gibInvoiceTypeLabel(GibInvoiceType type)
{
    return QString::fromUtf8(kGibTypes[int(type)].label);
}
GibInvoiceType gibInvoiceTypeFromCode(const QString &code)
{
    return gibTypeOfCode(code).value_or(GibInvoiceType::satis);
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
    // The lookup reports an unknown code as none; the fallback is chosen only here. Row reading
    // calls gibStatusOfCode instead and keeps the member's default, which is draft as well.
    return gibStatusOfCode(code).value_or(GibInvoiceStatus::draft);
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
    return fields::writeFields(*this, GibWriter {}, gibRecipientFields());
}

GibInvoiceRecipient GibInvoiceRecipient::fromMap(const Json &map)
{
    GibInvoiceRecipient recipient;
    // Anything but an object, such as an array or null, gives a recipient made of defaults and
    // raises no error.
    if (map.is_object())
        fields::readFields(recipient, GibMapReader(map), gibRecipientFields());
    return recipient;
}

// The line's totals go along for whoever reads the map; fromMap works them out again.
Json GibInvoiceItem::toMap() const
{
    // The totals are added after the table's fields. Quantity 2 at 100 with a discount of 20 and
    // 20 percent VAT gives 180 without VAT, 36 VAT and 216 with VAT.
    Json map = fields::writeFields(*this, GibWriter {}, gibItemFields());
    map["lineTotalWithoutVat"] = lineTotalWithoutVat();
    map["vatAmount"] = vatAmount();
    map["lineTotalWithVat"] = lineTotalWithVat();
    return map;
}

GibInvoiceItem GibInvoiceItem::fromMap(const Json &map)
{
    GibInvoiceItem item;
    // An entry of the stored array that is not an object still becomes a line, with quantity 1 and
    // the other defaults, so the number of lines is kept.
    if (map.is_object())
        fields::readFields(item, GibMapReader(map), gibItemFields());
    return item;
}

Json GibInvoiceRecord::toMap() const
{
    return fields::writeFields(*this, GibWriter {}, gibInvoiceFields());
}

GibInvoiceRecord GibInvoiceRecord::fromMap(const Json &row)
{
    GibInvoiceRecord record;
    // An ArgumentError from a column leaves through here, and the partly filled record is dropped
    // with it, so callers get a complete record or none.
    fields::readFields(record, GibRowReader(row), gibInvoiceFields());
    return record;
}

} // namespace korvane
