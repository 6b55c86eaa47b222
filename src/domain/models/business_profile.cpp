/*
 * Maps a business_profile row to a BusinessProfile and back from one table of fields. Each entry
 * ties a member to its column and to a kind tag such as Text or Flag, and the tag's type picks the
 * matching read or write overload. fromMap starts from a default profile and lets the row
 * overwrite it; toMap goes the other way. A new member needs an entry in the table, or it is
 * neither read nor written.
 */
#include "domain/models/business_profile.h"

#include "domain/utils/record_fields.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

// The null is static so that a reference to it stays valid after the return. The contains test
// must come first, since [] on a const map cannot add a missing key.
const Json &profileColumn(const Json &row, const char *key)
{
    static const Json none;
    if (!row.is_object() || !row.contains(key))
        return none;
    return row[key];
}

std::optional<QString> optionalProfileText(const Json &row, const char *key)
{
    const Json &v = profileColumn(row, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throw TypeError(QStringLiteral("business_profile.%1: expected text, found %2")
                                .arg(QLatin1String(key), QLatin1String(v.type_name())));
    return v.get<QString>();
}

std::optional<QDateTime> optionalTime(const Json &row, const char *key)
{
    const auto value = optionalProfileText(row, key);
    if (!value)
        return std::nullopt;
    auto when = json::readDateTime(*value);
    if (!when)
        throw FormatError(QStringLiteral("Invalid date format"), *value);
    return when;
}

// A wrongly typed column fails; a missing or null one keeps the member's default.
class ProfileRow
{
public:
    explicit ProfileRow(const Json &row)
        : m_row(row)
    {
        // Without this test a list or a number would load as a default profile, because
        // profileColumn gives null for every column of a row that is not a map.
        if (!m_row.is_object())
            throw TypeError(QStringLiteral("business_profile row is not a map"));
    }

    void read(const char *column, fields::RowId, std::optional<qint64> &field) const
    {
        const Json &id = profileColumn(m_row, column);
        if (id.is_null())
            return;
        if (!id.is_number_integer())
            throw TypeError(QStringLiteral("business_profile.id: expected an integer"));
        field = id.get<qint64>();
    }

    // A template so that plain and optional text members share it. Null leaves the member alone
    // while "" overwrites it: currency keeps "₺" for null but becomes empty for "".
    template<typename Field>
    void read(const char *column, fields::Text, Field &field) const
    {
        if (auto value = optionalProfileText(m_row, column))
            field = std::move(*value);
    }

    // Only the integer 1 is on.
    void read(const char *column, fields::Flag kind, bool &field) const
    {
        // Null takes the setting of the table entry, not the member's default. Other kinds do not
        // throw here: 2, true and the text "1" all read as off.
        const Json &value = profileColumn(m_row, column);
        if (value.is_null())
            field = kind.missing == fields::Flag::On;
        else
            field = value.is_number_integer() && value.get<qint64>() == 1;
    }

    // When created_at is null, createdAt stays at the clock time taken as the profile was built,
    // so two reads of such a row can differ.
    template<typename Field>
    void read(const char *column, fields::Time, Field &field) const
    {
        if (auto when = optionalTime(m_row, column))
            field = *when;
    }

private:
    // Held by reference, so the row must outlive this reader; fromMap uses it only within one
    // call.
    const Json &m_row;
};

// Times as json::toIso8601 writes them, a UTC one with its Z (print rows make every time local).
struct ProfileWriter : fields::PlainWriter<ProfileWriter>
{
    using PlainWriter::write;
    // The using line above keeps the base's other write overloads in reach; without it this one
    // would hide them.
    static Json write(fields::Time, const QDateTime &when) { return json::toIso8601(when); }
};

// The business_profile row, one entry a column; toMap writes them in this order, the id aside.
// The table's `version` column is the cloud's and has no entry.
// clang-format off
const auto &businessProfileFields()
{
    using namespace fields;
    using P = BusinessProfile;
    static const auto table = std::tuple {
        Field { &P::id,          "id",           RowId {} },
        Field { &P::name,        "name",         Text {} },
        Field { &P::ownerName,   "owner_name",   Text {} },
        Field { &P::type,        "type",         Text {} },
        Field { &P::phone,       "phone",        Text {} },
        Field { &P::email,       "email",        Text {} },
        Field { &P::taxNumber,   "tax_number",   Text {} },
        Field { &P::city,        "city",         Text {} },
        Field { &P::district,    "district",     Text {} },
        Field { &P::currency,    "currency",     Text {} },
        Field { &P::taxIncluded, "tax_included", Flag { .missing = Flag::Off } },
        Field { &P::logoPath,    "logo_path",    Text {} },
        Field { &P::createdAt,   "created_at",   Time {} },
        Field { &P::updatedAt,   "updated_at",   Time {} },
    };
    return table;
}
// clang-format on

} // namespace

BusinessProfile BusinessProfile::fromMap(const Json &row)
{
    BusinessProfile p;
    fields::readFields(p, ProfileRow(row), businessProfileFields());
    return p;
}

Json BusinessProfile::toMap() const
{
    return fields::writeFields(*this, ProfileWriter {}, businessProfileFields());
}

// nullopt keeps the present updatedAt, so this cannot clear it.
BusinessProfile BusinessProfile::copyWith(std::optional<QDateTime> newUpdatedAt) const
{
    BusinessProfile copy = *this;
    if (newUpdatedAt)
        copy.updatedAt = newUpdatedAt;
    return copy;
}

QString BusinessProfile::toString() const
{
    return QStringLiteral("BusinessProfile(") + name + QStringLiteral(", type: ") + type
            + QStringLiteral(", city: ") + city + QLatin1Char(')');
}

} // namespace korvane
