/*
 * Builds a ledger entry from a JSON row. fromMap takes most columns through the row helpers, while
 * timeField picks the column that holds the time and readMetadata brings both stored forms of the
 * metadata to one object. Metadata that cannot be used becomes none and does not stop the row from
 * being read.
 */
#include "domain/models/financial_transaction_entity.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"

namespace korvane {
namespace {

const Json &timeField(const Json &row)
{
    // The order is the precedence: a row with a null `created_at` and a set `date` takes `date`.
    for (const char *key : { "created_at", "date", "occurred_at" }) {
        const Json &value = row::field(row, key);
        if (!value.is_null())
            return value;
    }
    return row::field(row, "created_at");
}

std::optional<Json> readMetadata(const Json &row)
{
    const Json &value = row::field(row, "metadata");
    if (value.is_object())
        return value;
    if (!value.is_string())
        return std::nullopt;
    // Text shares the public parser, so both routes accept objects only.
    return FinancialTransactionEntity::metadataFromText(value.get_ref<const std::string &>());
}

} // namespace

std::optional<Json> FinancialTransactionEntity::metadataFromText(std::string_view text)
{
    if (QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty())
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which fails the object test
    // below just as an array does.
    Json decoded = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!decoded.is_object())
        return std::nullopt;
    return decoded;
}

FinancialTransactionEntity FinancialTransactionEntity::fromMap(const Json &row)
{
    return FinancialTransactionEntity {
        .id = row::text(row, "id"),
        .type = row::text(row, "type", QStringLiteral("payment")),
        .customerId = row::text(row, "customer_id"),
        .amount = row::real(row, "amount"),
        .paidAmount = row::real(row, "paid_amount"),
        .debtAmount = row::real(row, "debt_amount"),
        .createdAt = parseFlexibleDateTime(timeField(row)),
        .referenceId = row::optionalText(row, "reference_id"),
        .metadata = readMetadata(row),
        .logicalClock = row::integer(row, "logical_clock"),
        .deviceId = row::optionalText(row, "device_id"),
        .paymentMethod = row::optionalText(row, "payment_method"),
    };
}

} // namespace korvane
