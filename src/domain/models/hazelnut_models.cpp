/*
 * Turns hazelnut records into JSON rows, JSON text and insert values, and reads them back from
 * rows. A static table for each stored record lists its members, columns and field kinds, and
 * reading and writing both walk that table, so the two cannot drift apart. The kind tag of an
 * entry picks the matching overload in HazelnutRow for reading or in HazelnutWriter for writing. A
 * caller that writes many records with one time can pass a HazelnutStamp, whose ready text then
 * replaces the formatting of each equal time.
 */
#include "domain/models/hazelnut_models.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/record_fields.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

// A text the record cannot do without: absent or not text fails the read.
QString hazelnutRequiredText(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    // The check is on the JSON type alone, so an empty string passes, while null or the number 42
    // throws with the column's name in the message.
    if (!value.is_string())
        throw ArgumentError(QStringLiteral("Fındık kaydında zorunlu alan eksik: ")
                            + QString::fromLatin1(key));
    return QString::fromStdString(value.get<std::string>());
}

// A number column: an integer or a real; absent or null takes the default.
double hazelnutReal(const Json &row, const char *key, double fallback)
{
    const Json &value = row::field(row, key);
    // A number written as text, such as "12.5", is not converted here and takes the fallback like
    // a missing one.
    if (value.is_number())
        return value.get<double>();
    return fallback;
}

std::optional<QString> hazelnutOptionalText(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// Times are ISO text; anything else, or text that is no ISO time, is now.
QDateTime hazelnutTime(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (value.is_string()) {
        if (auto when = parseIsoDateTimeText(QString::fromStdString(value.get<std::string>())))
            return *when;
    }
    // A missing key, a number and unparsable text all end here; the null value passed in is what
    // makes the parser answer with the present time.
    return parseFlexibleDateTime(Json());
}

// Hazelnut rows also come from sync payloads and are read leniently: a value of the wrong kind
// reads as missing, a missing one keeps the member's default, a missing time is now.
class HazelnutRow
{
public:
    // Keeps a reference to the row, not a copy, so the row must outlive the reader. The fromMap
    // methods build it as a temporary inside the readFields call, which satisfies this.
    explicit HazelnutRow(const Json &row)
        : m_row(row)
    { }

    void read(const char *column, fields::RequiredText, QString &field) const
    {
        field = hazelnutRequiredText(m_row, column);
    }

    // A template because the Text kind serves both plain QString members, such as a warehouse's
    // name, and optional ones, such as its location. With no text in the row the member is not
    // assigned, so the name stays "Depo".
    template<typename Field>
    void read(const char *column, fields::Text, Field &field) const
    {
        if (auto value = hazelnutOptionalText(m_row, column))
            field = std::move(*value);
    }

    void read(const char *column, fields::JoinedText, std::optional<QString> &field) const
    {
        // Assigned even when the row has no such column: a query without the join leaves the name
        // empty instead of failing.
        field = hazelnutOptionalText(m_row, column);
    }

    void read(const char *column, fields::Real, double &field) const
    {
        // The member's current value is passed as the fallback, so a fresh record keeps its
        // initializer: a row without average_rendiment reads as 50.0.
        field = hazelnutReal(m_row, column, field);
    }

    void read(const char *column, fields::Integer, qint64 &field) const
    {
        // As with reals, the member's own value goes in as the fallback, so a missing sack_count
        // stays 0.
        field = row::integer(m_row, column, field);
    }

    // Any number but 0 is on, and a boolean is itself.
    void read(const char *column, fields::Flag kind, bool &field) const
    {
        // Unlike the other kinds, the fallback comes from the tag in the table and not from the
        // member. With missing set to On, a row lacking is_active reads as active, and so does one
        // holding text there.
        const Json &value = row::field(m_row, column);
        if (value.is_number())
            field = value.get<double>() != 0.0;
        else if (value.is_boolean())
            field = value.get<bool>();
        else
            field = kind.missing == fields::Flag::On;
    }

    void read(const char *column, fields::Time, QDateTime &field) const
    {
        field = hazelnutTime(m_row, column);
    }

private:
    const Json &m_row;
};

// Hazelnut rows hold local times; one the writer's stamp holds is not formatted again.
struct HazelnutWriter : fields::PlainWriter<HazelnutWriter>
{
    explicit HazelnutWriter(const HazelnutStamp *stamp = nullptr)
        : stamp(stamp)
    { }

    // Borrowed and possibly null; it must stay alive for as long as the writer is used. Null means
    // that each time is formatted on its own.
    const HazelnutStamp *stamp;

    using PlainWriter::put;
    using PlainWriter::write;
    using PlainWriter::writeText;
    // Static so that HazelnutStamp can format its time through the same code without a writer,
    // which keeps stamped and unstamped text identical. The using lines above are needed because a
    // member of the same name would otherwise hide the base's overloads for the other kinds.
    static Json write(fields::Time, const QDateTime &when)
    {
        return row::timeText(when.toLocalTime());
    }

    void writeText(std::string &out, fields::Time kind, const QDateTime &when) const
    {
        // Equality of QDateTime compares instants, not zones. A UTC time equal to a local stamp
        // may therefore take its text, as both would be converted to the same local time anyway.
        if (stamp && stamp->stamps(when))
            out += stamp->dumped();
        else
            json::appendDump(out, write(kind, when));
    }

    void put(fields::RowSink &sink, fields::Time kind, const QDateTime &when) const
    {
        // A bound column needs the bare text, without the JSON quotes that writeText appends,
        // hence utf8 here and dumped there. The last branch serves a matching stamp that has no
        // text, and binds null.
        if (!stamp || !stamp->stamps(when))
            fields::putJson(sink, write(kind, when));
        else if (stamp->utf8())
            sink.text(*stamp->utf8());
        else
            sink.null();
    }
};

// The four stored records, one entry a field: the member, the column (also the key of the
// record's sync payload) and how it is read and written; toMap writes them in this order.
// clang-format off
const auto &warehouseFields()
{
    using namespace fields;
    using W = WarehouseEntity;
    // Built on the first call and shared by later ones. Each entry's tag must have a read and a
    // write overload that accept the member's type, so a mismatched pair fails to compile.
    static const auto table = std::tuple {
        Field { &W::id,               "id",                RequiredText {} },
        Field { &W::companyId,        "company_id",        Text {} },
        Field { &W::name,             "name",              Text {} },
        Field { &W::location,         "location",          Text {} },
        Field { &W::capacityKg,       "capacity_kg",       Real {} },
        Field { &W::currentStockKg,   "current_stock_kg",  Real {} },
        Field { &W::averageRendiment, "average_rendiment", Real {} },
        Field { &W::isActive,         "is_active",         Flag { .missing = Flag::On } },
        Field { &W::createdAt,        "created_at",        Time { .lenient = true } },
        Field { &W::updatedAt,        "updated_at",        Time { .lenient = true } },
    };
    return table;
}

const auto &escrowFields()
{
    using namespace fields;
    using E = CustomerHazelnutEscrowEntity;
    // Customer and warehouse are required as well as the id, so a batch without an owner or a
    // place is refused. Of the nineteen entries the three JoinedText ones are read but not
    // written, which leaves the sixteen stored keys.
    static const auto table = std::tuple {
        Field { &E::id,            "id",             RequiredText {} },
        Field { &E::companyId,     "company_id",     Text {} },
        Field { &E::customerId,    "customer_id",    RequiredText {} },
        Field { &E::warehouseId,   "warehouse_id",   RequiredText {} },
        Field { &E::warehouseName, "warehouse_name", JoinedText {} },
        Field { &E::customerName,  "customer_name",  JoinedText {} },
        Field { &E::customerPhone, "customer_phone", JoinedText {} },
        Field { &E::receiptNo,     "receipt_no",     Text {} },
        Field { &E::grossKg,       "gross_kg",       Real {} },
        Field { &E::sackCount,     "sack_count",     Integer {} },
        Field { &E::tareKg,        "tare_kg",        Real {} },
        Field { &E::netKg,         "net_kg",         Real {} },
        Field { &E::rendiment,     "rendiment",      Real {} },
        Field { &E::remainingKg,   "remaining_kg",   Real {} },
        Field { &E::status,        "status",         Text {} },
        Field { &E::notes,         "notes",          Text {} },
        Field { &E::createdBy,     "created_by",     Text {} },
        Field { &E::createdAt,     "created_at",     Time { .lenient = true } },
        Field { &E::updatedAt,     "updated_at",     Time { .lenient = true } },
    };
    return table;
}

const auto &movementFields()
{
    using namespace fields;
    using M = WarehouseHazelnutMovementEntity;
    // The movement type is plain Text, so a row without one reads as the member's default,
    // "ESCROW_IN"; a missing warehouse_id throws.
    static const auto table = std::tuple {
        Field { &M::id,                    "id",                      RequiredText {} },
        Field { &M::companyId,             "company_id",              Text {} },
        Field { &M::warehouseId,           "warehouse_id",            RequiredText {} },
        Field { &M::movementType,          "movement_type",           Text {} },
        Field { &M::quantityKg,            "quantity_kg",             Real {} },
        Field { &M::rendiment,             "rendiment",               Real {} },
        Field { &M::balanceKgAfter,        "balance_kg_after",        Real {} },
        Field { &M::averageRendimentAfter, "average_rendiment_after", Real {} },
        Field { &M::referenceId,           "reference_id",            Text {} },
        Field { &M::description,           "description",             Text {} },
        Field { &M::createdBy,             "created_by",              Text {} },
        Field { &M::createdAt,             "created_at",              Time { .lenient = true } },
    };
    return table;
}

const auto &priceCutFields()
{
    using namespace fields;
    using P = HazelnutPriceCutEntity;
    // This table also yields the insert's column list and its bound values, so moving an entry
    // moves the column and its value together.
    static const auto table = std::tuple {
        Field { &P::id,                     "id",                       RequiredText {} },
        Field { &P::companyId,              "company_id",               Text {} },
        Field { &P::escrowId,               "escrow_id",                RequiredText {} },
        Field { &P::customerId,             "customer_id",              RequiredText {} },
        Field { &P::cutKg,                  "cut_kg",                   Real {} },
        Field { &P::rendiment,              "rendiment",                Real {} },
        Field { &P::basePrice50,            "base_price_50",            Real {} },
        Field { &P::effectivePrice,         "effective_price",          Real {} },
        Field { &P::totalAmount,            "total_amount",             Real {} },
        Field { &P::settlementType,         "settlement_type",          Text {} },
        Field { &P::financialTransactionId, "financial_transaction_id", Text {} },
        Field { &P::notes,                  "notes",                    Text {} },
        Field { &P::createdBy,              "created_by",               Text {} },
        Field { &P::createdAt,              "created_at",               Time { .lenient = true } },
    };
    return table;
}
// clang-format on

} // namespace

HazelnutStamp::HazelnutStamp(const QDateTime &when)
    : m_when(when)
{
    // The instant is formatted here once, by the function that formats unstamped times.
    const Json text = HazelnutWriter::write(fields::Time {}, when);
    // An invalid time comes out as JSON null; m_utf8 then stays empty, which put turns into a null
    // column.
    if (text.is_string())
        m_utf8 = QByteArray::fromStdString(text.get_ref<const std::string &>());
    // Outside the condition on purpose: a null has to be dumped too, or writeText would append
    // nothing after the key and break the JSON.
    json::appendDump(m_dumped, text);
}

bool HazelnutSettlement::isKnown(const QString &kind)
{
    // An exact, case-sensitive match: "CASH_PAID" is known, "cash_paid" is not.
    return kind == accountCredit || kind == offsetDebt || kind == cashPaid;
}

QString customerEscrowMovementTypeText(CustomerEscrowMovementType type)
{
    switch (type) {
    case CustomerEscrowMovementType::escrowIn:
        return QStringLiteral("CustomerEscrowMovementType.escrowIn");
    case CustomerEscrowMovementType::priceCut:
        return QStringLiteral("CustomerEscrowMovementType.priceCut");
    case CustomerEscrowMovementType::returnOut:
        return QStringLiteral("CustomerEscrowMovementType.returnOut");
    }
    // Reached when the value is none of the enumerators, for example after a cast from an integer;
    // the result is a null QString.
    return {};
}

WarehouseEntity WarehouseEntity::fromMap(const Json &row)
{
    // The defaults set by the member initializers matter here, since readFields leaves them in
    // place or uses them as fallbacks.
    WarehouseEntity w;
    fields::readFields(w, HazelnutRow(row), warehouseFields());
    return w;
}

Json WarehouseEntity::toMap() const
{
    return fields::writeFields(*this, HazelnutWriter {}, warehouseFields());
}

WarehouseEntity WarehouseEntity::copyWith(const QString &newName,
                                          double newCapacityKg,
                                          const QDateTime &newUpdatedAt,
                                          const std::optional<QString> &newLocation) const
{
    // Starting from a full copy carries over the id, the creation time and the stock figures,
    // including any member added later.
    WarehouseEntity copy = *this;
    copy.name = newName;
    copy.capacityKg = newCapacityKg;
    copy.updatedAt = newUpdatedAt;
    // No value means "keep the old location", so this method cannot reset a location to none.
    if (newLocation)
        copy.location = newLocation;
    return copy;
}

CustomerHazelnutEscrowEntity CustomerHazelnutEscrowEntity::fromMap(const Json &row)
{
    CustomerHazelnutEscrowEntity e;
    fields::readFields(e, HazelnutRow(row), escrowFields());
    return e;
}

Json CustomerHazelnutEscrowEntity::toMap() const
{
    return fields::writeFields(*this, HazelnutWriter {}, escrowFields());
}

std::string CustomerHazelnutEscrowEntity::toMapText(const HazelnutStamp *stamp) const
{
    // A null stamp gives the same text, with each time formatted separately.
    return fields::writeFieldsText(*this, HazelnutWriter(stamp), escrowFields());
}

WarehouseHazelnutMovementEntity WarehouseHazelnutMovementEntity::fromMap(const Json &row)
{
    WarehouseHazelnutMovementEntity m;
    fields::readFields(m, HazelnutRow(row), movementFields());
    return m;
}

Json WarehouseHazelnutMovementEntity::toMap() const
{
    return fields::writeFields(*this, HazelnutWriter {}, movementFields());
}

HazelnutPriceCutEntity HazelnutPriceCutEntity::fromMap(const Json &row)
{
    HazelnutPriceCutEntity c;
    fields::readFields(c, HazelnutRow(row), priceCutFields());
    return c;
}

Json HazelnutPriceCutEntity::toMap() const
{
    return fields::writeFields(*this, HazelnutWriter {}, priceCutFields());
}

std::string HazelnutPriceCutEntity::toMapText(const HazelnutStamp *stamp) const
{
    return fields::writeFieldsText(*this, HazelnutWriter(stamp), priceCutFields());
}

const std::string &HazelnutPriceCutEntity::insertColumns()
{
    // The text depends on the table alone, so it is built once and the returned reference stays
    // valid for the rest of the program.
    static const std::string columns = fields::insertColumns(priceCutFields());
    return columns;
}

void HazelnutPriceCutEntity::writeRow(fields::RowSink &sink, const HazelnutStamp *stamp) const
{
    // Values go to the sink in table order, the order insertColumns names them in, so a statement
    // built from that text must be bound through this method with nothing put in between.
    fields::writeFieldsTo(*this, HazelnutWriter(stamp), priceCutFields(), sink);
}

} // namespace korvane
