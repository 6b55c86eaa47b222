#include "domain/services/data_integrity_service.h"

#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/services/telemetry_service.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"

#include <cmath>

namespace korvane {
namespace {

double openDebt(const FinancialTransactionEntity &row)
{
    return row.debtAmount > 0 ? row.debtAmount : row.amount - row.paidAmount;
}

double contribution(const FinancialTransactionEntity &row)
{
    if (row.type == QLatin1String("sale") || row.type == QLatin1String("manual_debt"))
        return -openDebt(row);
    if (row.type == QLatin1String("cancellation"))
        return openDebt(row);
    if (row.type == QLatin1String("payment") || row.type == QLatin1String("collection"))
        return row.paidAmount;
    if (row.type == QLatin1String("refund") && row.paidAmount == 0.0)
        return row.amount;
    return 0.0;
}

} // namespace

DataIntegrityService::DataIntegrityService(
        std::shared_ptr<ICustomerRepository> customers,
        std::shared_ptr<IFinancialTransactionRepository> transactions,
        TelemetryService &telemetry)
    : m_customers(std::move(customers))
    , m_transactions(std::move(transactions))
    , m_telemetry(telemetry)
{ }

double DataIntegrityService::calculateExpectedBalance(
        const QList<FinancialTransactionEntity> &transactions)
{
    double balance = 0.0;
    for (auto row = transactions.crbegin(); row != transactions.crend(); ++row)
        balance += contribution(*row);
    return balance;
}

bool DataIntegrityService::verifyLedgerInvariant(const QString &customerId)
{
    const std::optional<CustomerEntity> customer = m_customers->findStoredById(customerId);
    if (!customer)
        return true;
    const std::optional<double> summed = m_transactions->sumLedgerBalance(customerId);
    const double expected = summed
            ? *summed
            : calculateExpectedBalance(m_transactions->getByCustomerId(customerId));
    const double drift = std::abs(customer->balance - expected);
    // The sums are reals: a drift of exactly one tolerance may come out a hair above it.
    if (drift <= kTolerance + 1e-9)
        return true;

    Json fields = Json::object();
    fields["customerId"] = customerId;
    fields["actualBalance"] = customer->balance;
    fields["expectedBalance"] = expected;
    fields["drift"] = drift;
    fields["timestamp"] = json::nowIso8601();
    m_telemetry.logStructured(
            QStringLiteral("silent_data_corruption_alarm"), LogLevel::critical, fields);
    return false;
}

} // namespace korvane
