#include "core_next/infrastructure/migration/migration_financial_step.h"

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

namespace korvane::core_next::migration {

namespace {

Q_LOGGING_CATEGORY(lcFinancialStep, "korvane.migration.financial")

// Share of the whole run this step reports, between the sales step and the completion record.
constexpr double kStepStart = 0.65;
constexpr double kStepEnd = 0.95;

Json financialStepOptional(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json financialStepOptional(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

void financialStepProgress(const MigrationProgressSink &sink, const QString &detail, double share)
{
    reportProgress(sink,
                   QStringLiteral("Finansal kayıtlar aktarılıyor"),
                   detail,
                   kStepStart + (kStepEnd - kStepStart) * share);
}

// A soft-deleted legacy row: the flag as integer 1, true or the text "1", or a deletion time.
bool financialStepIsDeleted(const Row &row)
{
    if (const Json *flag = firstPresent(row, { "is_deleted" })) {
        if ((flag->is_number_integer() || flag->is_number_unsigned()) && flag->get<qint64>() == 1)
            return true;
        if (flag->is_boolean() && flag->get<bool>())
            return true;
        if (flag->is_string() && flag->get<QString>() == QLatin1String("1"))
            return true;
    }
    return !textOr(row, { "deleted_at" }, QString()).trimmed().isEmpty();
}

// Plans and installments store their times as ISO text only: an integer is not epoch ms there.
std::optional<qint64> financialStepIsoTime(const Row &row, const char *column)
{
    const Json *value = firstPresent(row, { column });
    if (!value || !value->is_string())
        return std::nullopt;
    return legacyTimeMs(value);
}

qint64 financialStepIsoTime(const Row &row, const char *column, qint64 fallback)
{
    return financialStepIsoTime(row, column).value_or(fallback);
}

QSet<QString> financialStepIds(SQLite::Database &legacy, const QString &table)
{
    QSet<QString> ids;
    if (!legacyTableExists(legacy, table))
        return ids;
    forEachLegacyRow(legacy,
                     QStringLiteral("SELECT id FROM %1").arg(sql::checkedIdentifier(table)),
                     {},
                     [&](const Row &row) {
                         if (const auto id = textOf(row, { "id" }))
                             ids.insert(*id);
                     });
    return ids;
}

qint64 financialStepRowCount(SQLite::Database &legacy, const QString &table)
{
    qint64 count = 0;
    forEachLegacyRow(legacy,
                     QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(sql::checkedIdentifier(table)),
                     {},
                     [&](const Row &row) { count = truncatedIntOf(row, { "n" }).value_or(0); });
    return std::max<qint64>(count, 1);
}

// ---- Financial transactions --------------------------------------------------------------------

struct BookedMovement
{
    QString entryType;
    qint64 bookedCents = 0;
    double bookedExactCents = 0; // bookedCents before rounding
    qint64 paidCents = 0;
    qint64 debtCents = 0;
    bool annotate = false;
};

BookedMovement financialStepBook(const Row &row, const QString &type, const ResolvedAmount &resolved)
{
    const qint64 amount = resolved.cents;
    BookedMovement booked { type.toUpper(), amount, resolved.exactCents };
    if (!firstPresent(row, { "debt_amount" }) && !firstPresent(row, { "paid_amount" })
        && !firstPresent(row, { "debt_amount_minor" }) && !firstPresent(row, { "paid_amount_minor" }))
        return booked;

    const ResolvedAmount paidAmount = resolveAmount(row, { "paid_amount" }, { "paid_amount_minor" });
    const qint64 paid = paidAmount.cents;
    ResolvedAmount debtAmount;
    if (firstPresent(row, { "debt_amount" }) || firstPresent(row, { "debt_amount_minor" })) {
        debtAmount = resolveAmount(row, { "debt_amount" }, { "debt_amount_minor" });
    } else { // Between 0 and the amount, whichever side of zero the amount is on.
        const auto between = [](auto value, auto bound) {
            return std::clamp(value, std::min<decltype(value)>(0, bound), std::max<decltype(value)>(0, bound));
        };
        debtAmount = { between(resolved.exactCents - paidAmount.exactCents, resolved.exactCents),
                       between(amount - paid, amount) };
    }
    const qint64 debt = debtAmount.cents;
    booked.paidCents = paid;
    booked.debtCents = debt;
    const auto bookDebt = [&] {
        booked.bookedCents = debt;
        booked.bookedExactCents = debtAmount.exactCents;
        booked.annotate = true;
    };

    if (type == QLatin1String("sale")) {
        if (debt == 0 && paid > 0)
            booked.entryType = QStringLiteral("SALE_PAID");
        else if (paid > 0 && debt > 0)
            bookDebt();
    } else if (type == QLatin1String("cancellation")) {
        if (debt != amount)
            bookDebt();
    } else if (type == QLatin1String("refund")) {
        if (paid == amount && paid > 0)
            booked.entryType = QStringLiteral("REFUND_CASH");
        else
            booked.annotate = paid > 0;
    }
    return booked;
}

QString financialStepDescription(const Row &row, const BookedMovement &booked, qint64 amount)
{
    QString description = textOr(row, { "description" }, QStringLiteral("Eski Finansal Hareket"));
    if (booked.annotate && !description.contains(QLatin1String("[ft:total=")))
        description += QStringLiteral(" [ft:total=%1,paid=%2,debt=%3]")
                               .arg(amount)
                               .arg(booked.paidCents)
                               .arg(booked.debtCents);
    return description;
}

// A customer-less row the legacy program writes for a walk-in order or its return names the
// order (or "refund-" + it) instead of a sale.
bool financialStepNamesLegacyRecord(const std::optional<QString> &reference,
                                    const QSet<QString> &sales,
                                    const QSet<QString> &orders)
{
    if (!reference)
        return false;
    QString id = *reference;
    if (sales.contains(id) || orders.contains(id))
        return true;
    if (!id.startsWith(QLatin1String("refund-")))
        return false;
    id = id.mid(7);
    return sales.contains(id) || orders.contains(id);
}

// One customer's ledger while it is copied. Each row books the step between two rounded running
// totals of the legacy amounts, not its own rounded amount: the rows of a ledger in fractions of a
// kuruş (collections of half a total) would otherwise add up to a kuruş per pair away from the
// balance, which is the rounding of the whole. The last row that moves the balance, and the rows
// after it, are held back until the end, so the ledger can finish on the customer's stored balance
// where the total sits on a half kuruş that the two sums rounded apart.
struct FinancialStepLedger
{
    double exactCents = 0;
    qint64 cents = 0;
    qint64 tailBefore = 0; // the balance before the first held-back row
    bool tailDebit = false;
    double tailExactCents = 0; // what the first held-back row books before rounding
    std::vector<SqlArgs> tail;

    static constexpr std::size_t kAmount = 4;
    static constexpr std::size_t kBalanceAfter = 5;

    void flushTail(BatchedWriter &ledger)
    {
        for (SqlArgs &values : tail)
            ledger.add(std::move(values));
        tail.clear();
    }

    // A balance further from the ledger than its rounding is a real difference: left for
    // reconciliation to name. So is one the last row could only reach by booking against its sense.
    void settleOn(qint64 balance)
    {
        if (tail.empty() || balance == cents || !roundsToCents(exactCents, balance))
            return;
        const qint64 booked = tailDebit ? tailBefore - balance : balance - tailBefore;
        if (double(booked) * tailExactCents < 0)
            return;
        cents = balance;
        tail.front()[kAmount] = booked;
        for (SqlArgs &values : tail)
            values[kBalanceAfter] = balance;
    }
};

void migrateFinancialTransactions(SQLite::Database &legacy,
                                  SQLite::Database &target,
                                  const MigrationRunState &state,
                                  const QSet<QString> &legacyOrderIds,
                                  const MigrationProgressSink &progress,
                                  FinancialStepCounters &counters)
{
    BatchedWriter ledger(target,
                         QStringLiteral("ledger_entries"),
                         { QStringLiteral("id"), QStringLiteral("customer_id"),
                           QStringLiteral("reference_sale_id"), QStringLiteral("entry_type"),
                           QStringLiteral("amount_cents"), QStringLiteral("balance_after_cents"),
                           QStringLiteral("description"), QStringLiteral("created_at") });
    BatchedWriter cash(target,
                       QStringLiteral("cash_transactions"),
                       { QStringLiteral("id"), QStringLiteral("type"),
                         QStringLiteral("amount_cents"), QStringLiteral("category"),
                         QStringLiteral("description"), QStringLiteral("created_at") });
    QHash<QString, FinancialStepLedger> running;
    std::vector<QString> ledgerCustomers; // in the order first met, for a stable write order
    int read = 0;
    const double total = double(financialStepRowCount(legacy, QStringLiteral("financial_transactions")));

    forEachLegacyRow(
            legacy,
            QStringLiteral("SELECT * FROM financial_transactions ORDER BY created_at ASC, id ASC"),
            {},
            [&](const Row &row) {
                if (financialStepIsDeleted(row))
                    return;
                if (++read % BatchedWriter::kBatchSize == 0)
                    financialStepProgress(progress,
                                          QStringLiteral("%1 cari hareket").arg(read),
                                          0.4 * read / total);
                const std::optional<QString> legacyId = textOf(row, { "id" });
                const QString customer = textOr(row, { "customer_id" }, QString());
                const ResolvedAmount resolved = resolveAmount(row, { "amount" }, { "amount_minor" });
                const qint64 amount = resolved.cents;
                const QString type = textOr(row, { "type" }, QStringLiteral("ADJUSTMENT"))
                                             .toLower()
                                             .trimmed();
                const std::optional<QString> reference = textOf(row, { "reference_id" });
                const qint64 time = legacyTimeMs(row, { "created_at" }, nowMs());
                const BookedMovement booked = financialStepBook(row, type, resolved);

                if (!customer.trimmed().isEmpty() && state.customerIds.contains(customer)) {
                    if (!running.contains(customer))
                        ledgerCustomers.push_back(customer);
                    FinancialStepLedger &account = running[customer];
                    const QString &entry = booked.entryType;
                    const bool debit = entry != QLatin1String("SALE_PAID")
                            && (entry.contains(QLatin1String("SALE"))
                                || entry.contains(QLatin1String("DEBT"))
                                || entry.contains(QLatin1String("BORC")));
                    const bool moves = entry != QLatin1String("SALE_PAID")
                            && entry != QLatin1String("REFUND_CASH");
                    qint64 bookedCents = booked.bookedCents;
                    if (moves) {
                        account.flushTail(ledger);
                        account.tailBefore = account.cents;
                        account.tailDebit = debit;
                        account.tailExactCents = booked.bookedExactCents;
                        account.exactCents += debit ? -booked.bookedExactCents : booked.bookedExactCents;
                        account.cents = std::llround(account.exactCents);
                        bookedCents = debit ? account.tailBefore - account.cents
                                            : account.cents - account.tailBefore;
                    }
                    const bool keepsReference = reference
                            && (state.validSalesSet.contains(*reference)
                                || reference->startsWith(QLatin1String("ord-"))
                                || reference->startsWith(QLatin1String("refund-")));
                    SqlArgs values { legacyId.value_or(QStringLiteral("ft-legacy-%1").arg(counters.lCount)),
                                     customer,
                                     keepsReference ? Json(*reference) : Json(nullptr),
                                     entry,
                                     bookedCents,
                                     account.cents,
                                     financialStepDescription(row, booked, amount),
                                     time };
                    if (moves || !account.tail.empty())
                        account.tail.push_back(std::move(values));
                    else
                        ledger.add(std::move(values));
                    ++counters.lCount;
                    return;
                }

                const auto cashRow = [&](const char *kind,
                                         const char *category,
                                         qint64 cents,
                                         const QString &fallbackDescription) {
                    const QString description = textOr(row, { "description" }, QString());
                    cash.add({ legacyId.value_or(QStringLiteral("ft-cash-%1").arg(counters.cashTxCount)),
                               QString::fromLatin1(kind),
                               cents,
                               QString::fromLatin1(category),
                               description.isEmpty() ? fallbackDescription : description,
                               time });
                    ++counters.cashTxCount;
                };
                const QString shownReference = reference.value_or(QStringLiteral("null"));
                const bool namesRecord = financialStepNamesLegacyRecord(
                        reference, state.validSalesSet, legacyOrderIds);

                if (type == QLatin1String("sale")) {
                    if (reference && (state.validSalesSet.contains(*reference)
                                      || legacyOrderIds.contains(*reference))) {
                        cashRow("INFLOW",
                                "SALE",
                                amount,
                                QStringLiteral("Nakit Satış (") + shownReference
                                        + QStringLiteral(")"));
                        return;
                    }
                    throw MigrationStateError(
                            QStringLiteral("GEÇERSİZ MÜŞTERİSİZ SATIŞ REFERANSI: İşlem ")
                            + legacyId.value_or(QStringLiteral("null"))
                            + QStringLiteral(" için reference_id (") + shownReference
                            + QStringLiteral(") sales tablosunda bulunamadı!"));
                }
                // The cash handed back for a walk-in sale or order leaves the drawer.
                if (type == QLatin1String("refund") && namesRecord && booked.paidCents > 0) {
                    cashRow("OUTFLOW",
                            "REFUND",
                            booked.paidCents,
                            QStringLiteral("Nakit İade (") + shownReference + QStringLiteral(")"));
                    return;
                }
                // Cancelling a walk-in sale or order gives back no debt: nothing moves.
                if (type == QLatin1String("cancellation") && namesRecord && booked.debtCents == 0)
                    return;
                throw MigrationStateError(
                        QStringLiteral("TANIMSIZ MÜŞTERİSİZ FİNANSAL HAREKET: İşlem ")
                        + legacyId.value_or(QStringLiteral("null"))
                        + QStringLiteral(" müşterisiz ancak türü \"") + type
                        + QStringLiteral("\". Finansal bütünlük gereği durduruldu."));
            });

    QHash<QString, qint64> balances;
    forEachLegacyRow(target, QStringLiteral("SELECT id, balance_cents FROM customers"), {}, [&](const Row &row) {
        balances.insert(textOr(row, { "id" }, QString()), truncatedIntOf(row, { "balance_cents" }).value_or(0));
    });
    for (const QString &customer : ledgerCustomers) {
        FinancialStepLedger &account = running[customer];
        if (balances.contains(customer))
            account.settleOn(balances.value(customer));
        account.flushTail(ledger);
    }
    ledger.flush();
    cash.flush();
}

// ---- Outbox ------------------------------------------------------------------------------------

void migrateOutbox(SQLite::Database &legacy, SQLite::Database &target, FinancialStepCounters &counters)
{
    BatchedWriter events(target,
                         QStringLiteral("sync_events"),
                         { QStringLiteral("event_id"), QStringLiteral("entity_type"),
                           QStringLiteral("entity_id"), QStringLiteral("operation"),
                           QStringLiteral("payload_json"), QStringLiteral("base_revision"),
                           QStringLiteral("client_timestamp"), QStringLiteral("sync_state"),
                           QStringLiteral("attempts"), QStringLiteral("causal_sequence") },
                         BatchedWriter::Mode::insertOrIgnore,
                         QStringLiteral("event_id"),
                         /*autoFlush=*/false);
    // A push cut short leaves its rows SENDING: they never reached the server either. Ordered by
    // the outbox sequence, since the state index would otherwise decide the order.
    forEachLegacyRow(legacy,
                     QStringLiteral("SELECT * FROM sync_outbox_v4 WHERE state IN ('PENDING', "
                                    "'IN_FLIGHT', 'TRANSIENT_ERROR', 'SENDING') ORDER BY rowid"),
                     {},
                     [&](const Row &row) {
                         const std::optional<qint64> sequence = truncatedIntOf(row, { "id" });
                         const QString outboxId = textOr(row, { "id" }, QString());
                         events.add({ textOr(row, { "mutation_id" },
                                             QStringLiteral("legacy-mutation-") + outboxId),
                                      textOr(row, { "entity_type" }, QStringLiteral("unknown")),
                                      textOr(row, { "entity_id" }, QString()),
                                      textOr(row, { "operation" }, QStringLiteral("UPSERT")),
                                      textOr(row, { "payload" }, QStringLiteral("{}")),
                                      truncatedIntOf(row, { "base_revision" }).value_or(0),
                                      legacyTimeMs(row, { "created_at" }, nowMs()),
                                      QStringLiteral("PENDING"),
                                      truncatedIntOf(row, { "attempts" }).value_or(0),
                                      sequence.value_or(0) });
                         ++counters.outboxCount;
                     });
    events.flush();
}

// ---- Orders and their lines --------------------------------------------------------------------

void migrateOrders(SQLite::Database &legacy,
                   SQLite::Database &target,
                   MigrationRunState &state,
                   const MigrationProgressSink &progress,
                   FinancialStepCounters &counters)
{
    const QSet<QString> orderColumns = getTableColumns(legacy, QStringLiteral("orders"));
    const bool hasNumber = orderColumns.contains(QStringLiteral("order_number"));
    const bool hasDiscount = orderColumns.contains(QStringLiteral("discount_amount"));
    BatchedWriter orders(target,
                         QStringLiteral("orders"),
                         { QStringLiteral("id"), QStringLiteral("order_number"),
                           QStringLiteral("customer_id"), QStringLiteral("status"),
                           QStringLiteral("total_amount_cents"), QStringLiteral("discount_amount_cents"),
                           QStringLiteral("order_date"), QStringLiteral("expected_delivery_date"),
                           QStringLiteral("actual_delivery_date"), QStringLiteral("notes"),
                           QStringLiteral("created_by"), QStringLiteral("is_deleted"),
                           QStringLiteral("created_at"), QStringLiteral("updated_at") });
    QSet<QString> orderIds;
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM orders"), {}, [&](const Row &row) {
        const QString id = textOr(row, { "id" }, QString());
        const QString customer = textOr(row, { "customer_id" }, QString());
        const QString fallbackNumber = QStringLiteral("ORD-") + id;
        const qint64 orderDate = legacyTimeMs(row, { "order_date" }, nowMs());
        const qint64 created = legacyTimeMs(row, { "created_at" }, orderDate);
        orders.add({ id,
                     hasNumber ? textOr(row, { "order_number" }, fallbackNumber) : fallbackNumber,
                     state.customerIds.contains(customer) ? Json(customer) : Json(nullptr),
                     textOr(row, { "status" }, QStringLiteral("pending")),
                     liraToCents(realOf(row, { "total_amount" })),
                     hasDiscount ? liraToCents(realOf(row, { "discount_amount" })) : qint64(0),
                     orderDate,
                     financialStepOptional(legacyTimeMs(firstPresent(row, { "expected_delivery_date" }))),
                     financialStepOptional(legacyTimeMs(firstPresent(row, { "actual_delivery_date" }))),
                     financialStepOptional(textOf(row, { "notes" })),
                     financialStepOptional(textOf(row, { "created_by" })),
                     truncatedIntOf(row, { "is_deleted" }).value_or(0),
                     created,
                     legacyTimeMs(row, { "updated_at" }, created) });
        orderIds.insert(id);
        if (++counters.orderCount % BatchedWriter::kBatchSize == 0)
            financialStepProgress(
                    progress, QStringLiteral("%1 sipariş").arg(counters.orderCount), 0.6);
    });
    orders.flush();

    if (!legacyTableExists(legacy, QStringLiteral("order_items")))
        return;
    const QSet<QString> lineColumns = getTableColumns(legacy, QStringLiteral("order_items"));
    const bool hasBarcode = lineColumns.contains(QStringLiteral("barcode"));
    const bool hasName = lineColumns.contains(QStringLiteral("product_name"));
    const bool hasTotal = lineColumns.contains(QStringLiteral("total_price"));
    BatchedWriter lines(target,
                        QStringLiteral("order_items"),
                        { QStringLiteral("id"), QStringLiteral("order_id"),
                          QStringLiteral("product_id"), QStringLiteral("barcode"),
                          QStringLiteral("product_name"), QStringLiteral("quantity"),
                          QStringLiteral("unit_price_cents"), QStringLiteral("total_cents"),
                          QStringLiteral("created_at") });
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM order_items"), {}, [&](const Row &row) {
        const QString orderId = textOr(row, { "order_id" }, QString());
        if (!orderIds.contains(orderId))
            return;
        QString productId = textOr(row, { "product_id" }, QString());
        if (productId.isEmpty() && !state.productIds.contains(productId))
            productId = QStringLiteral("p-order-orphaned");
        const std::optional<QString> barcode
                = hasBarcode ? textOf(row, { "barcode" }) : std::optional<QString>();
        const QString name = hasName ? textOr(row, { "product_name" }, QStringLiteral("Ürün"))
                                     : QStringLiteral("Ürün");
        const double quantity = realOf(row, { "quantity" }).value_or(1.0);
        const double unitPrice = realOf(row, { "unit_price" }).value_or(0.0);
        const qint64 unitCents = liraToCents(unitPrice);
        const std::optional<double> totalPrice
                = hasTotal ? realOf(row, { "total_price" }) : std::optional<double>();
        const qint64 totalCents = liraToCents(totalPrice.value_or(unitPrice * quantity));

        if (!state.productIds.contains(productId)) {
            // A hidden stand-in, so the line keeps its product reference.
            writeTargetRow(target,
                           QStringLiteral("products"),
                           { QStringLiteral("id"), QStringLiteral("barcode"), QStringLiteral("name"),
                             QStringLiteral("price_cents"), QStringLiteral("vat_rate"),
                             QStringLiteral("unit"), QStringLiteral("stock_quantity"),
                             QStringLiteral("critical_threshold"), QStringLiteral("is_active"),
                             QStringLiteral("is_deleted"), QStringLiteral("updated_at") },
                           { productId, barcode.value_or(QStringLiteral("ORPHAN-") + productId),
                             name, unitCents, 20, QStringLiteral("piece"), 0.0, 0.0, 0, 1,
                             nowMs() });
            state.productIds.insert(productId);
        }
        lines.add({ textOr(row, { "id" }, QString()),
                    orderId,
                    productId,
                    financialStepOptional(barcode),
                    name,
                    quantity,
                    unitCents,
                    totalCents,
                    legacyTimeMs(row, { "created_at" }, nowMs()) });
    });
    lines.flush();
}

// ---- Installments ------------------------------------------------------------------------------

void migrateInstallments(SQLite::Database &legacy,
                         SQLite::Database &target,
                         const MigrationRunState &state,
                         FinancialStepCounters &counters)
{
    BatchedWriter plans(target,
                        QStringLiteral("customer_installment_plans"),
                        { QStringLiteral("id"), QStringLiteral("customer_id"),
                          QStringLiteral("total_amount_cents"), QStringLiteral("down_payment_cents"),
                          QStringLiteral("installment_count"), QStringLiteral("description"),
                          QStringLiteral("status"), QStringLiteral("is_deleted"),
                          QStringLiteral("created_at"), QStringLiteral("updated_at") },
                        BatchedWriter::Mode::insertOrIgnore,
                        QStringLiteral("id"),
                        /*autoFlush=*/false);
    QSet<QString> planIds;
    forEachLegacyRow(legacy,
                     QStringLiteral("SELECT * FROM customer_installment_plans"),
                     {},
                     [&](const Row &row) {
                         const QString customer = textOr(row, { "customer_id" }, QString());
                         if (!state.customerIds.contains(customer))
                             return;
                         const QString id = textOr(row, { "id" }, QString());
                         const qint64 created = financialStepIsoTime(row, "created_at", nowMs());
                         plans.add({ id,
                                     customer,
                                     liraToCents(realOf(row, { "total_amount" })),
                                     liraToCents(realOf(row, { "down_payment" })),
                                     truncatedIntOf(row, { "installment_count" }).value_or(1),
                                     financialStepOptional(textOf(row, { "description" })),
                                     textOr(row, { "status" }, QStringLiteral("active")),
                                     truncatedIntOf(row, { "is_deleted" }).value_or(0),
                                     created,
                                     financialStepIsoTime(row, "updated_at", created) });
                         planIds.insert(id);
                     });
    plans.flush();

    if (!legacyTableExists(legacy, QStringLiteral("customer_installments")))
        return;
    BatchedWriter installments(
            target,
            QStringLiteral("customer_installments"),
            { QStringLiteral("id"), QStringLiteral("plan_id"), QStringLiteral("customer_id"),
              QStringLiteral("installment_no"), QStringLiteral("amount_cents"),
              QStringLiteral("paid_amount_cents"), QStringLiteral("due_date"),
              QStringLiteral("status"), QStringLiteral("paid_at"),
              QStringLiteral("financial_transaction_id"), QStringLiteral("is_deleted"),
              QStringLiteral("created_at"), QStringLiteral("updated_at") },
            BatchedWriter::Mode::insertOrIgnore,
            QStringLiteral("id"),
            /*autoFlush=*/false);
    int left = 0;
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM customer_installments"), {}, [&](const Row &row) {
        ++counters.installmentCount;
        const QString planId = textOr(row, { "plan_id" }, QString());
        const QString customer = textOr(row, { "customer_id" }, QString());
        // An installment whose customer or plan is not in the target has nobody to belong to
        // there; failing the whole copy for it would fail every start, as for its plan.
        if (!planIds.contains(planId) || !state.customerIds.contains(customer)) {
            ++left;
            return;
        }
        const qint64 created = financialStepIsoTime(row, "created_at", nowMs());
        installments.add({ textOr(row, { "id" }, QString()),
                           planId,
                           customer,
                           truncatedIntOf(row, { "installment_no" }).value_or(1),
                           liraToCents(realOf(row, { "amount" })),
                           liraToCents(realOf(row, { "paid_amount" })),
                           financialStepIsoTime(row, "due_date", nowMs()),
                           textOr(row, { "status" }, QStringLiteral("pending")),
                           financialStepOptional(financialStepIsoTime(row, "paid_at")),
                           financialStepOptional(textOf(row, { "financial_transaction_id" })),
                           truncatedIntOf(row, { "is_deleted" }).value_or(0),
                           created,
                           financialStepIsoTime(row, "updated_at", created) });
    });
    installments.flush();
    if (left > 0)
        qCWarning(lcFinancialStep).noquote()
                << QStringLiteral("[Migration] %1 taksit, müşterisi veya planı aktarılmadığı için "
                                  "atlandı.")
                           .arg(left);
}

// ---- Cash counts, expenses, audit --------------------------------------------------------------

void migrateCashCounts(SQLite::Database &legacy, SQLite::Database &target)
{
    BatchedWriter counts(target,
                         QStringLiteral("cash_counts"),
                         { QStringLiteral("id"), QStringLiteral("count_date"),
                           QStringLiteral("expected_amount_cents"), QStringLiteral("actual_amount_cents"),
                           QStringLiteral("difference_cents"), QStringLiteral("notes"),
                           QStringLiteral("created_by"), QStringLiteral("created_at") },
                         BatchedWriter::Mode::insertOrIgnore,
                         QStringLiteral("id"),
                         /*autoFlush=*/false);
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM cash_counts"), {}, [&](const Row &row) {
        const qint64 countDate = legacyTimeMs(row, { "date", "count_date" }, nowMs());
        const double expected = realOf(row, { "expected_amount", "expected_cash" }).value_or(0.0);
        const double actual = realOf(row, { "actual_amount", "counted_cash" }).value_or(0.0);
        const std::optional<double> difference = realOf(row, { "difference" });
        counts.add({ textOr(row, { "id" }, QString()),
                     countDate,
                     liraToCents(expected),
                     liraToCents(actual),
                     liraToCents(difference.value_or(actual - expected)),
                     financialStepOptional(textOf(row, { "notes" })),
                     financialStepOptional(textOf(row, { "created_by" })),
                     legacyTimeMs(row, { "created_at" }, countDate) });
    });
    counts.flush();
}

void migrateCashExpenses(SQLite::Database &legacy, SQLite::Database &target)
{
    BatchedWriter expenses(target,
                           QStringLiteral("cash_expenses"),
                           { QStringLiteral("id"), QStringLiteral("amount_cents"),
                             QStringLiteral("category"), QStringLiteral("description"),
                             QStringLiteral("expense_date"), QStringLiteral("created_by"),
                             QStringLiteral("created_at") },
                           BatchedWriter::Mode::insertOrIgnore,
                           QStringLiteral("id"),
                           /*autoFlush=*/false);
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM cash_expenses"), {}, [&](const Row &row) {
        // The target has no deletion flag: a deleted expense would come back as live.
        if (financialStepIsDeleted(row))
            return;
        // Without a date column of its own an expense is dated when it was recorded, not when
        // the shop migrated.
        const qint64 created = legacyTimeMs(row, { "created_at" }, nowMs());
        const qint64 expenseDate = legacyTimeMs(row, { "expense_date", "date" }, created);
        expenses.add({ textOr(row, { "id" }, QString()),
                       liraToCents(realOf(row, { "amount" })),
                       textOr(row, { "category" }, QStringLiteral("Genel")),
                       financialStepOptional(textOf(row, { "description" })),
                       expenseDate,
                       financialStepOptional(textOf(row, { "created_by" })),
                       legacyTimeMs(row, { "created_at" }, expenseDate) });
    });
    expenses.flush();
}

void migrateAuditEvents(SQLite::Database &legacy,
                        SQLite::Database &target,
                        const MigrationProgressSink &progress,
                        FinancialStepCounters &counters)
{
    BatchedWriter audit(target,
                        QStringLiteral("audit_events"),
                        { QStringLiteral("id"), QStringLiteral("event_type"),
                          QStringLiteral("entity_type"), QStringLiteral("entity_id"),
                          QStringLiteral("user_id"), QStringLiteral("user_name"),
                          QStringLiteral("old_value"), QStringLiteral("new_value"),
                          QStringLiteral("timestamp"), QStringLiteral("device_id"),
                          QStringLiteral("notes"), QStringLiteral("previous_hash"),
                          QStringLiteral("record_hash") });
    const double total = double(financialStepRowCount(legacy, QStringLiteral("audit_events")));
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM audit_events"), {}, [&](const Row &row) {
        audit.add({ textOr(row, { "id" }, QString()),
                    textOr(row, { "event_type" }, QString()),
                    textOr(row, { "entity_type" }, QString()),
                    textOr(row, { "entity_id" }, QString()),
                    financialStepOptional(textOf(row, { "user_id" })),
                    financialStepOptional(textOf(row, { "user_name" })),
                    financialStepOptional(textOf(row, { "old_value" })),
                    financialStepOptional(textOf(row, { "new_value" })),
                    legacyTimeMs(row, { "timestamp" }, nowMs()),
                    financialStepOptional(textOf(row, { "device_id" })),
                    financialStepOptional(textOf(row, { "notes" })),
                    financialStepOptional(textOf(row, { "previous_hash" })),
                    financialStepOptional(textOf(row, { "record_hash" })) });
        if (++counters.auditCount % BatchedWriter::kBatchSize == 0)
            financialStepProgress(
                    progress,
                    QStringLiteral("%1 denetim kaydı").arg(counters.auditCount),
                    0.9 + 0.1 * counters.auditCount / total);
    });
    audit.flush();
}

} // namespace

FinancialStepCounters migrateFinancialAndOutbox(SQLite::Database &legacy,
                                                SQLite::Database &target,
                                                MigrationRunState &state,
                                                const MigrationProgressSink &progress)
{
    FinancialStepCounters counters;
    if (!state.fullScope)
        return counters;

    const bool hasOrders = legacyTableExists(legacy, QStringLiteral("orders"));
    if (legacyTableExists(legacy, QStringLiteral("financial_transactions"))) {
        financialStepProgress(progress, QStringLiteral("Cari hareketler"), 0.0);
        migrateFinancialTransactions(legacy,
                                     target,
                                     state,
                                     financialStepIds(legacy, QStringLiteral("orders")),
                                     progress,
                                     counters);
    }
    if (legacyTableExists(legacy, QStringLiteral("sync_outbox_v4"))) {
        financialStepProgress(progress, QStringLiteral("Bekleyen eşitleme kayıtları"), 0.4);
        migrateOutbox(legacy, target, counters);
    }
    if (hasOrders) {
        financialStepProgress(progress, QStringLiteral("Siparişler"), 0.5);
        migrateOrders(legacy, target, state, progress, counters);
    }
    if (legacyTableExists(legacy, QStringLiteral("customer_installment_plans"))) {
        financialStepProgress(progress, QStringLiteral("Taksitler"), 0.7);
        migrateInstallments(legacy, target, state, counters);
    }
    if (legacyTableExists(legacy, QStringLiteral("cash_counts"))) {
        financialStepProgress(progress, QStringLiteral("Kasa sayımları"), 0.8);
        migrateCashCounts(legacy, target);
    }
    if (legacyTableExists(legacy, QStringLiteral("cash_expenses"))) {
        financialStepProgress(progress, QStringLiteral("Kasa giderleri"), 0.85);
        migrateCashExpenses(legacy, target);
    }
    if (legacyTableExists(legacy, QStringLiteral("audit_events"))) {
        financialStepProgress(progress, QStringLiteral("Denetim kayıtları"), 0.9);
        migrateAuditEvents(legacy, target, progress, counters);
    }
    financialStepProgress(progress, QStringLiteral("Finansal kayıtlar aktarıldı"), 1.0);
    return counters;
}

} // namespace korvane::core_next::migration
