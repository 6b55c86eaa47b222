/*
 * Converts one customer row between its JSON map and CustomerEntity. Reading goes through the row
 * helpers, with two local readers for the address and the credit limit, whose stored forms need
 * extra rules. Writing emits the money columns twice, in lira and in minor units, both derived
 * from the same member so that they agree.
 */
#include "domain/models/customer_entity.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/number_text.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

std::optional<QString> readAddress(const Json &row)
{
    const auto address = row::optionalText(row, "address");
    if (!address)
        return std::nullopt;
    const QString trimmed = address->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A non-null `credit_limit` settles the result: text goes through parseFiniteReal, and whatever
// that yields is returned without a look at `credit_limit_minor`.
std::optional<double> readCreditLimit(const Json &row)
{
    const Json &limit = row::field(row, "credit_limit");
    if (limit.is_number())
        return limit.get<double>();
    if (!limit.is_null())
        return parseFiniteReal(row::textForm(limit));

    const Json &minor = row::field(row, "credit_limit_minor");
    if (minor.is_null())
        return std::nullopt;
    if (!minor.is_number())
        throw ArgumentError(QStringLiteral("credit_limit_minor sayı değil: ")
                            + row::textForm(minor));
    // Kuruş to lira: a stored 15050 becomes 150.5.
    return minor.get<double>() / 100.0;
}

} // namespace

CustomerEntity CustomerEntity::fromMap(const Json &row)
{
    return CustomerEntity {
        .id = row::text(row, "id"),
        .name = row::text(row, "name"),
        .email = row::text(row, "email"),
        .address = readAddress(row),
        .phone = row::text(row, "phone"),
        .balance = row::real(row, "balance"),
        .creditLimit = readCreditLimit(row),
        .createdAt = parseFlexibleDateTime(row::field(row, "created_at")),
        .oldestDebtDate = parseFlexibleNullableDateTime(row::field(row, "oldest_debt_date")),
        .latestDebtDate = parseFlexibleNullableDateTime(row::field(row, "latest_debt_date")),
    };
}

// Debt dates are left out because the queries compute them.
Json CustomerEntity::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    map["email"] = email;
    map["address"] = address.value_or(QString());
    map["phone"] = phone;
    map["balance"] = balance;
    map["balance_minor"] = row::minorUnits(balance);
    map["credit_limit"] = row::optionalJson(creditLimit);
    // Without a limit both limit columns are written as null, which readCreditLimit turns back
    // into none.
    map["credit_limit_minor"] = creditLimit ? Json(row::minorUnits(*creditLimit)) : Json();
    map["created_at"] = row::timeText(createdAt);
    return map;
}

CustomerEntity CustomerEntity::copyWith(double newBalance) const
{
    CustomerEntity copy = *this;
    copy.balance = newBalance;
    return copy;
}

} // namespace korvane
