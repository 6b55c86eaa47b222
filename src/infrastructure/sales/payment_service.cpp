/*
 * Turns sales, later payments, collections, manual debts, order changes, refunds and cancellations
 * into rows of the financial transaction repository. An operation typically checks its input,
 * looks for an earlier row where a repeat must be ignored, lets posting build the row, adds
 * reference and metadata, and stores it. Events and audit entries follow only after the row is
 * stored, so a failed write announces nothing. Differences that become a debt are worked out in
 * whole cents and turned back into reals for the row. Customer balances are only read here; a
 * negative balance is a debt and a positive one a credit.
 */
#include "infrastructure/sales/payment_service.h"

#include "domain/events/collection_recorded_event.h"
#include "domain/events/event_publisher.h"
#include "domain/events/manual_debt_added_event.h"
#include "domain/events/payment_recorded_event.h"
#include "domain/models/financial_transaction_entity.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/services/credit_limit_exceeded_exception.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/audit/audit_log_service.h"
#include "platform/clock/clock.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(lcPayments, "korvane.payments")

// A sale's remainder up to this is paid in full: it needs no customer and no credit.
constexpr double kPaidInFull = 0.009;

qint64 cents(double lira)
{
    return SafeMoney::toCents(lira);
}

// Only the last step of a calculation: add and subtract in cents first, then convert, as 5020 to
// 50.2.
double lira(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// The form of an argument refused without a message of its own.
ArgumentError invalidArgument(const char *name, double value)
{
    return ArgumentError(
            QStringLiteral("Invalid argument (%1): %2")
                    .arg(QLatin1String(name), QString::fromStdString(json::dartNumber(value))));
}

// The finite test is needed for infinity, which would pass the comparison with zero.
bool isFiniteNonNegative(double value)
{
    return std::isfinite(value) && value >= 0;
}

// Keeps an empty object, or JSON that is not an object, from being stored as metadata; the row
// then has none.
std::optional<Json> nonEmpty(Json object)
{
    if (!object.is_object() || object.empty())
        return std::nullopt;
    return object;
}

} // namespace

// The random generator is seeded from the system so that id suffixes differ between runs. The
// publisher comes in as a plain reference, without shared ownership, unlike the repositories and
// the audit log.
PaymentService::PaymentService(std::shared_ptr<ICustomerRepository> customers,
                               std::shared_ptr<IFinancialTransactionRepository> transactions,
                               EventPublisher &events,
                               std::shared_ptr<AuditLogService> audit)
    : m_customers(std::move(customers))
    , m_transactions(std::move(transactions))
    , m_events(events)
    , m_audit(std::move(audit))
    , m_random(QRandomGenerator::system()->generate())
{ }

// Builds prefix, microseconds and four random digits: at clock millisecond 5 with a random 42,
// "trans" gives "trans-50000042". The number rises with every call, even when the clock stands
// still or is set back, because it is at least the last one plus one. The random digits help to
// keep apart rows that separate services create in the same millisecond.
QString PaymentService::newTransactionId(const QString &prefix)
{
    // The clock counts milliseconds; the microseconds still tell this service's rows apart.
    const qint64 micros = std::max(Clock::instance().nowMs() * 1000, m_lastMicros + 1);
    // Must be stored before the next id is made; two calls in millisecond 5 then get 5000 and
    // 5001.
    m_lastMicros = micros;
    return prefix + QLatin1Char('-') + QString::number(micros)
            + QStringLiteral("%1").arg(m_random.bounded(10000), 4, 10, QLatin1Char('0'));
}

// Fills the fields common to all rows and stores nothing. The caller adds the reference, metadata
// and payment method it has, and then calls create.
FinancialTransactionEntity PaymentService::posting(const QString &prefix,
                                                   const QString &type,
                                                   const QString &customerId,
                                                   double amount,
                                                   double paidAmount,
                                                   double debtAmount)
{
    FinancialTransactionEntity row;
    row.id = newTransactionId(prefix);
    row.type = type;
    row.customerId = customerId;
    row.amount = amount;
    row.paidAmount = paidAmount;
    row.debtAmount = debtAmount;
    row.createdAt = Clock::instance().now();
    return row;
}

// The test is per type, so a sale and a refund may share a reference. An empty reference is never
// a duplicate, otherwise one row without a reference could block all later ones.
bool PaymentService::isDuplicate(const QString &referenceId, const QString &type)
{
    return !referenceId.isEmpty() && m_transactions->existsByReferenceId(referenceId, type);
}

// Throws when the new debt would carry the customer over the limit. An unknown customer, a missing
// limit and a limit of zero or less all mean that nothing is checked. With a balance of -100 and a
// new debt of 50 the projected debt is 150: a limit of 150 lets it pass, a limit of 140 does not.
void PaymentService::checkCreditLimit(const QString &customerId, double debt)
{
    const std::optional<CustomerEntity> customer = m_customers->findStoredById(customerId);
    if (!customer || !customer->creditLimit || *customer->creditLimit <= 0)
        return;
    const double balance = customer->balance;
    // Balances within the tolerance around zero count as neither debt nor credit. A credit of 30
    // against a new debt of 50 leaves 20 to add, and against a new debt of 20 it leaves 0, not a
    // negative amount.
    const qint64 current = balance < -kPaidInFull ? -cents(balance) : 0;
    // A credit on the account pays for the new debt first.
    const qint64 added = balance > kPaidInFull ? std::max<qint64>(cents(debt) - cents(balance), 0)
                                               : cents(debt);
    const double projected = lira(current + added);
    // The tolerance is below one cent, so it absorbs inexact reals but still refuses an excess of
    // a whole cent.
    if (projected > *customer->creditLimit + kPaidInFull)
        throw CreditLimitExceededException(customer->name, *customer->creditLimit, projected);
}

// Records the sale row with what was paid and what stays owed. All checks that can refuse the sale
// come before the row is built, so a refused sale leaves no trace.
void PaymentService::processSalePayment(const QString &customerId,
                                        const QString &paymentMethod,
                                        const QString &saleId,
                                        const std::optional<Json> &metadata,
                                        double paidAmount,
                                        double totalAmount)
{
    if (!isFiniteNonNegative(totalAmount))
        throw invalidArgument("totalAmount", totalAmount);
    // Compared in cents, so a paid amount above the total by a fraction of a cent, such as 10.001
    // for 10.00, is accepted. The debt below is held at zero for that case.
    if (!isFiniteNonNegative(paidAmount) || cents(paidAmount) > cents(totalAmount))
        throw invalidArgument("paidAmount", paidAmount);
    // A repeated call with the same sale id ends quietly, without a second row or event.
    if (isDuplicate(saleId, QStringLiteral("sale")))
        return;

    // A debt that counts is recorded in whole kuruş; a remainder within the tolerance stays as
    // it is (the triggers keep such a sum out of the balance).
    const bool owes = totalAmount - paidAmount > kPaidInFull;
    // A total of 75.30 with 25.10 paid gives 7530 - 2510 = 5020 cents, a debt of 50.20. A total of
    // 10.00 with 9.995 paid stays below the tolerance and keeps its remainder of about 0.005.
    const double debt = owes ? lira(cents(totalAmount) - cents(paidAmount))
                             : std::max(totalAmount - paidAmount, 0.0);
    // Only a sale with a real remainder needs a customer; an id of blanks counts as none.
    if (owes) {
        if (customerId.trimmed().isEmpty())
            throw ArgumentError(QStringLiteral(
                    "Borç/veresiye kalan satışlar için müşteri seçilmesi zorunludur."));
        checkCreditLimit(customerId, debt);
    }

    FinancialTransactionEntity row = posting(QStringLiteral("trans"),
                                             QStringLiteral("sale"),
                                             customerId,
                                             totalAmount,
                                             paidAmount,
                                             debt);
    row.referenceId = saleId;
    row.metadata = metadata;
    row.paymentMethod = paymentMethod;
    m_transactions->create(row);
    // A sale entirely on credit brings in no money and publishes no event.
    if (cents(paidAmount) > 0)
        m_events.publish(PaymentRecordedEvent());
}

// Records one later payment towards a sale. A sale can take several, so the reference is not
// tested for duplicates and each call stores its own row.
void PaymentService::recordPartialPayment(const QString &customerId,
                                          const QString &paymentMethod,
                                          const QString &saleId,
                                          const std::optional<Json> &metadata,
                                          double amount,
                                          double amountPaidSoFar,
                                          double totalAmount)
{
    if (!std::isfinite(amount) || amount <= 0)
        throw invalidArgument("amount", amount);
    // In kuruş: 25.10 paid of 75.30 leaves exactly 50.20, which lira reals would call too much.
    if (!isFiniteNonNegative(amountPaidSoFar) || !isFiniteNonNegative(totalAmount)
        || cents(amountPaidSoFar) + cents(amount) > cents(totalAmount))
        throw ArgumentError(QStringLiteral("Ödeme satışın kalan tutarını aşamaz."));

    // The last amount is what remains owed after this payment: 75.30 in total, 25.10 paid before
    // and 20.00 now leave 30.20. The check above keeps it from going below zero.
    FinancialTransactionEntity row
            = posting(QStringLiteral("trans"),
                      QStringLiteral("payment"),
                      customerId,
                      amount,
                      amount,
                      lira(cents(totalAmount) - cents(amountPaidSoFar) - cents(amount)));
    row.referenceId = saleId;
    row.metadata = metadata ? nonEmpty(*metadata) : std::nullopt;
    row.paymentMethod = paymentMethod;
    m_transactions->create(row);
    m_events.publish(PaymentRecordedEvent());
}

void PaymentService::recordCollection(const QString &customerId,
                                      const QString &paymentMethod,
                                      const std::optional<QString> &notes,
                                      const std::optional<Json> &metadata,
                                      double amount)
{
    // The metadata is merged after the notes, so a "notes" key of its own replaces the notes
    // argument.
    Json merged = Json::object();
    if (notes)
        merged["notes"] = *notes;
    if (metadata && metadata->is_object()) {
        for (const auto &[key, value] : metadata->items())
            merged[key] = value;
    }
    FinancialTransactionEntity row = posting(QStringLiteral("trans-coll"),
                                             QStringLiteral("collection"),
                                             customerId,
                                             amount,
                                             amount,
                                             0);
    row.metadata = nonEmpty(std::move(merged));
    row.paymentMethod = paymentMethod;
    m_transactions->create(row);
    m_events.publish(PaymentRecordedEvent());

    // The balance is read after the row is stored. At this point the collection stands, so a
    // failed read is only logged and the event still goes out. A remaining debt of 0 therefore
    // also covers a customer who is not found, one in credit and a failed read.
    double remainingDebt = 0;
    try {
        if (const auto customer = m_customers->findById(customerId);
            customer && customer->balance < 0)
            remainingDebt = -customer->balance;
    } catch (const std::exception &error) {
        qCWarning(lcPayments).noquote()
                << QStringLiteral("[PaymentService] Müşteri bakiye sorgulama hatası: ")
                        + QString::fromUtf8(error.what());
    }
    m_events.publish(CollectionRecordedEvent(row.id, customerId, amount, remainingDebt));
}

// Records a debt without a sale: nothing is paid and the whole amount is owed. The credit limit is
// not consulted here, only in processSalePayment.
void PaymentService::recordManualDebt(const QString &customerId, const QString &note, double amount)
{
    if (!std::isfinite(amount) || amount <= 0)
        throw ArgumentError(QStringLiteral("Borç tutarı sıfırdan büyük olmalıdır."));
    // A blank note leaves the key out of the metadata, while the event carries the trimmed text,
    // even when it is empty.
    const QString trimmed = note.trimmed();
    Json metadata = Json::object();
    metadata["source"] = "customer_screen";
    if (!trimmed.isEmpty())
        metadata["notes"] = trimmed;
    FinancialTransactionEntity row = posting(QStringLiteral("trans-debt"),
                                             QStringLiteral("manual_debt"),
                                             customerId,
                                             amount,
                                             0,
                                             amount);
    row.metadata = std::move(metadata);
    m_transactions->create(row);
    m_events.publish(ManualDebtAddedEvent(row.id, customerId, amount, trimmed));
}

// Brings the sale row of an order in line with its current total and payments. It changes the
// existing row, or creates one when there is none, so repeated revisions do not pile up sale rows.
void PaymentService::reviseOrderPayment(const QString &customerId,
                                        const QString &orderId,
                                        double amountPaidTotal,
                                        double orderTotal)
{
    // amountPaidTotal includes payments that have rows of their own. They are summed here and
    // taken out of the sale row, otherwise they would count twice.
    qint64 separate = 0;
    for (const FinancialTransactionEntity &row : m_transactions->getByReferenceId(orderId)) {
        if (row.type == QLatin1String("payment") || row.type == QLatin1String("collection"))
            separate += cents(row.paidAmount);
    }
    const qint64 total = cents(orderTotal);
    // For an order of 100 with 70 paid in total, 30 of it in a separate payment row, the sale row
    // gets 40 paid and a debt of 60; the payment row accounts for the other 30.
    const double debt = lira(std::max<qint64>(total - cents(amountPaidTotal) + separate, 0));
    // The paid part stays between zero and the order total, so 70 paid on an order reduced to 50
    // is entered as 50. The inner max keeps the upper bound from falling below the lower one,
    // which clamp does not allow.
    const double paidAtSale = lira(
            std::clamp<qint64>(cents(amountPaidTotal) - separate, 0, std::max<qint64>(total, 0)));
    if (m_transactions->updateOrderSaleTransaction(
                customerId, orderId, orderTotal, debt, paidAtSale)
        != 0)
        return;

    // Reached only when the update changed no row. The new row has type "sale" and the order id as
    // reference, so processSalePayment would treat a later call with that id as a duplicate.
    FinancialTransactionEntity row = posting(QStringLiteral("trans-order-sale"),
                                             QStringLiteral("sale"),
                                             customerId,
                                             orderTotal,
                                             paidAtSale,
                                             debt);
    row.referenceId = orderId;
    Json metadata = Json::object();
    metadata["origin"] = "order";
    row.metadata = std::move(metadata);
    m_transactions->create(row);
}

void PaymentService::processRefund(const QString &customerId,
                                   const QString &refundMethod,
                                   const QString &saleId,
                                   double amount,
                                   const std::optional<QString> &refundId)
{
    // An amount that is not positive is passed over quietly, not refused with an exception as in
    // the payment methods.
    if (!std::isfinite(amount) || amount <= 0)
        return;
    const QString given = refundId.value_or(QString()).trimmed();
    // Without a refund id the reference is derived from the sale, "refund-S1" for sale S1, which
    // allows one such refund per sale. Several partial refunds of a sale each need their own id.
    const QString reference = given.isEmpty() ? QStringLiteral("refund-") + saleId : given;
    if (isDuplicate(reference, QStringLiteral("refund"))) {
        qCInfo(lcPayments).noquote()
                << QStringLiteral("[PaymentService] 🛡️ Duplicate refund ignored for ref: ")
                        + reference;
        return;
    }
    // Paid out in cash moves nothing on the account; a refund to the balance credits it.
    const double paid = refundMethod == QLatin1String("cash") ? amount : 0.0;
    FinancialTransactionEntity row = posting(
            QStringLiteral("trans-refund"), QStringLiteral("refund"), customerId, amount, paid, 0);
    row.referenceId = reference;
    row.paymentMethod = refundMethod;
    m_transactions->create(row);
}

// Tells whether the sale already has a cancellation row. Cancellations with the reason
// "order_revision" do not count, so a revised order can still be cancelled.
bool PaymentService::hasCancellation(const QString &customerId, const QString &referenceId)
{
    const auto isCancellation = [&](const FinancialTransactionEntity &row) {
        return row.type == QLatin1String("cancellation") && row.referenceId == referenceId
                && !(row.metadata
                     && json::text(*row.metadata, "reason") == QLatin1String("order_revision"));
    };
    // The customer's rows are searched only when no row at all is found for the reference. They
    // must still match it, because the same test is applied to both lists.
    QList<FinancialTransactionEntity> rows = m_transactions->getByReferenceId(referenceId);
    if (rows.isEmpty())
        rows = m_transactions->getByCustomerId(customerId);
    return std::any_of(rows.begin(), rows.end(), isCancellation);
}

// Records the cancellation once; a repeated call adds neither a row nor an audit entry. The row
// repeats the sale's figures as positive amounts, 100 in total with 60 paid giving 40 owed, and
// its type marks it as a cancellation.
void PaymentService::processSaleCancellation(const QString &customerId,
                                             const QString &saleId,
                                             double paidAmount,
                                             double totalAmount)
{
    if (hasCancellation(customerId, saleId))
        return;
    FinancialTransactionEntity row = posting(QStringLiteral("trans-cancel"),
                                             QStringLiteral("cancellation"),
                                             customerId,
                                             totalAmount,
                                             paidAmount,
                                             lira(cents(totalAmount) - cents(paidAmount)));
    row.referenceId = saleId;
    m_transactions->create(row);

    // Logged after the row is stored, so the audit log does not report a cancellation whose write
    // threw.
    Json details = Json::object();
    details["saleId"] = saleId;
    details["customerId"] = customerId;
    details["totalAmount"] = totalAmount;
    details["paidAmount"] = paidAmount;
    m_audit->log(QStringLiteral("sale_cancelled"), QString::fromStdString(json::dump(details)));
}

} // namespace korvane
