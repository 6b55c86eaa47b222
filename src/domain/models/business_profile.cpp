#include "domain/models/business_profile.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

const Json &column(const Json &row, const char *key)
{
    static const Json none;
    if (!row.is_object() || !row.contains(key))
        return none;
    return row[key];
}

std::optional<QString> optionalProfileText(const Json &row, const char *key)
{
    const Json &v = column(row, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throw TypeError(QStringLiteral("business_profile.%1: expected text, found %2")
                                .arg(QLatin1String(key), QLatin1String(v.type_name())));
    return v.get<QString>();
}

QString text(const Json &row, const char *key, const QString &fallback = {})
{
    return optionalProfileText(row, key).value_or(fallback);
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

Json orNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json();
}

} // namespace

BusinessProfile BusinessProfile::fromMap(const Json &row)
{
    if (!row.is_object())
        throw TypeError(QStringLiteral("business_profile row is not a map"));
    BusinessProfile p;
    const Json &id = column(row, "id");
    if (!id.is_null()) {
        if (!id.is_number_integer())
            throw TypeError(QStringLiteral("business_profile.id: expected an integer"));
        p.id = id.get<qint64>();
    }
    p.name = text(row, "name");
    p.ownerName = text(row, "owner_name");
    p.type = text(row, "type");
    p.phone = text(row, "phone");
    p.email = optionalProfileText(row, "email");
    p.taxNumber = optionalProfileText(row, "tax_number");
    p.city = text(row, "city");
    p.district = text(row, "district");
    p.currency = text(row, "currency", QStringLiteral("₺"));
    const Json &taxIncluded = column(row, "tax_included");
    p.taxIncluded = taxIncluded.is_number_integer() && taxIncluded.get<qint64>() == 1;
    p.logoPath = optionalProfileText(row, "logo_path");
    p.createdAt = optionalTime(row, "created_at").value_or(Clock::instance().now());
    p.updatedAt = optionalTime(row, "updated_at");
    return p;
}

Json BusinessProfile::toMap() const
{
    Json row = Json::object();
    row["name"] = name;
    row["owner_name"] = ownerName;
    row["type"] = type;
    row["phone"] = phone;
    row["email"] = orNull(email);
    row["tax_number"] = orNull(taxNumber);
    row["city"] = city;
    row["district"] = district;
    row["currency"] = currency;
    row["tax_included"] = taxIncluded ? 1 : 0;
    row["logo_path"] = orNull(logoPath);
    row["created_at"] = json::toIso8601(createdAt);
    row["updated_at"] = updatedAt ? Json(json::toIso8601(*updatedAt)) : Json();
    return row;
}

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
