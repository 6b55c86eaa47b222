#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/repositories/like_pattern.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

#include <algorithm>
#include <cmath>

namespace korvane::core_next {
namespace {


qint64 ftRepoClampToTotal(double rest, qint64 total)
{
    const qint64 rounded = static_cast<qint64>(std::llround(rest));
    return total <= 0 ? 0 : std::clamp<qint64>(rounded, 0, total);
}

// The balance of the ledger customer, made as a placeholder row when the file has none.
qint64 ftRepoLedgerBalance(DbExecutor &tx, const QString &ledgerCustomer, qint64 now)
{
    const Rows rows = tx.rawQuery(
            QStringLiteral("SELECT balance_cents FROM customers WHERE id = ? LIMIT 1"), { ledgerCustomer });
    if (!rows.empty())
        return repo_rows::integer(rows.front(), "balance_cents");
    const QString name = ledgerCustomer == CoreNextFinancialTransactionRepository::kWalkInCustomerId
            ? QStringLiteral("Misafir Müşteri")
            : QStringLiteral("Müşteri (%1)").arg(ledgerCustomer);
    tx.rawInsert(QStringLiteral("INSERT OR IGNORE INTO customers (id, name, balance_cents, "
                                "credit_limit_cents, is_active, is_deleted, updated_at) VALUES (?, "
                                "?, 0, 0, 1, 0, ?)"),
                 { ledgerCustomer, name, now });
    return 0;
}

std::optional<QDateTime> ftRepoTime(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    try {
        return parseFlexibleNullableDateTime(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

CoreNextFinancialTransactionRepository::CoreNextFinancialTransactionRepository(
        std::shared_ptr<CoreAppDatabase> database)
    : m_database(std::move(database))
{ }

std::shared_ptr<CoreNextFinancialTransactionRepository>
CoreNextFinancialTransactionRepository::fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database)
{
    return std::make_shared<CoreNextFinancialTransactionRepository>(std::move(database));
}

QString CoreNextFinancialTransactionRepository::amountsTag(qint64 total, qint64 paid, qint64 debt)
{
    return QStringLiteral(" [ft:total=%1,paid=%2,debt=%3]").arg(total).arg(paid).arg(debt);
}

const QRegularExpression &CoreNextFinancialTransactionRepository::amountsTagRegex()
{
    static const QRegularExpression regex(
            QStringLiteral("\\s*\\[ft:total=(-?\\d+),paid=(-?\\d+),debt=(-?\\d+)\\]$"));
    return regex;
}

FinancialTransactionEntity CoreNextFinancialTransactionRepository::rowToEntity(const Json &row)
{
    const QString entry = row.contains("entry_type") && !row["entry_type"].is_null()
            ? repo_rows::text(row, "entry_type").toUpper()
            : QStringLiteral("PAYMENT");
    const qint64 amount = repo_rows::integer(row, "amount_cents");
    const QString reference = repo_rows::text(row, "reference_sale_id");

    QString type = QStringLiteral("payment");
    if (entry.contains(u"CANCEL"))
        type = QStringLiteral("cancellation");
    else if (entry.contains(u"REFUND"))
        type = QStringLiteral("refund");
    else if (entry.contains(u"COLLECTION"))
        type = QStringLiteral("collection");
    else if (entry.contains(u"PAYMENT") || entry.contains(u"CREDIT"))
        type = QStringLiteral("payment");
    else if (entry.contains(u"SALE") || !reference.trimmed().isEmpty())
        type = QStringLiteral("sale");
    else if (entry.contains(u"DEBIT") || entry.contains(u"BORC") || entry.contains(u"DEBT"))
        type = QStringLiteral("manual_debt");

    QString description = repo_rows::text(row, "description");
    qint64 total = amount, paid = 0, debt = 0;
    const QRegularExpressionMatch tag = amountsTagRegex().match(description);
    if (tag.hasMatch()) {
        total = tag.captured(1).toLongLong();
        paid = tag.captured(2).toLongLong();
        debt = tag.captured(3).toLongLong();
        description = description.left(tag.capturedStart());
    } else if (entry == u"SALE_PAID") {
        paid = amount;
    } else if (type == u"cancellation" || type == u"sale" || type == u"manual_debt") {
        debt = amount;
    } else if (type == u"refund") {
        paid = entry == u"REFUND_CASH" ? amount : 0;
    } else {
        paid = amount;
    }

    FinancialTransactionEntity t;
    t.id = repo_rows::text(row, "id");
    t.type = type;
    const QString customer = repo_rows::text(row, "customer_id");
    t.customerId = customer == kWalkInCustomerId ? QString() : customer;
    t.amount = static_cast<double>(total) / 100.0;
    t.paidAmount = static_cast<double>(paid) / 100.0;
    t.debtAmount = static_cast<double>(debt) / 100.0;
    const std::optional<QDateTime> date = ftRepoTime(row.value("created_at", Json()));
    t.createdAt = date ? *date : Clock::instance().now();
    if (row.contains("reference_sale_id") && !row["reference_sale_id"].is_null())
        t.referenceId = reference;
    Json metadata = Json::object();
    metadata["description"] = description;
    metadata["balance_after"]
            = static_cast<double>(repo_rows::integer(row, "balance_after_cents")) / 100.0;
    t.metadata = metadata;
    t.logicalClock = t.createdAt.toMSecsSinceEpoch();
    return t;
}

qint64 CoreNextFinancialTransactionRepository::count()
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM ledger_entries"), {});
    return rows.empty() ? 0 : repo_rows::integer(rows.front(), "count");
}

qint64 CoreNextFinancialTransactionRepository::create(const FinancialTransactionEntity &x)
{
    const QString id = x.id.trimmed();
    const QString customerId = x.customerId.trimmed();
    const QString type = x.type.trimmed().toUpper();
    const qint64 time = x.createdAt.isValid() ? x.createdAt.toMSecsSinceEpoch()
                                              : Clock::instance().nowMs();

    const qint64 total = repo_rows::cents(x.amount);
    const qint64 paid = repo_rows::cents(x.paidAmount);
    const double rest = (x.amount - x.paidAmount) * 100.0;
    const qint64 generalDebt = x.debtAmount != 0.0 ? repo_rows::cents(x.debtAmount)
                                                   : ftRepoClampToTotal(rest, total);

    QString entryType = type;
    qint64 entryAmount = total;
    qint64 change = 0;
    // The event reports the movement as it was booked, so the server's figures add up as ours.
    qint64 eventTotal = total, eventPaid = paid, eventDebt = repo_rows::cents(x.debtAmount);
    if (type == u"SALE" || type == u"MANUAL_DEBT" || type == u"DEBT") {
        if (generalDebt != 0) {
            entryType = QStringLiteral("DEBIT");
            entryAmount = generalDebt;
            change = -generalDebt;
        } else {
            entryType = QStringLiteral("SALE_PAID");
            eventPaid = total;
        }
        eventDebt = generalDebt;
        if (type != u"SALE") {
            eventTotal = entryAmount;
            eventPaid = 0;
        }
    } else if (type == u"COLLECTION" || type == u"PAYMENT") {
        entryAmount = paid < 1 ? total : paid;
        change = entryAmount;
        eventTotal = eventPaid = entryAmount;
        eventDebt = 0;
    } else if (type == u"CANCELLATION") {
        entryAmount = x.debtAmount > 0 ? repo_rows::cents(x.debtAmount)
                                       : ftRepoClampToTotal(rest, total);
        change = entryAmount;
        eventDebt = entryAmount;
    } else if (type == u"REFUND") {
        entryType = paid < 1 ? QStringLiteral("REFUND") : QStringLiteral("REFUND_CASH");
        change = paid < 1 ? total : 0;
    }

    QString description;
    if (x.metadata && x.metadata->is_object() && x.metadata->contains("notes")
        && !(*x.metadata)["notes"].is_null())
        description = repo_rows::text(*x.metadata, "notes");
    else if (entryType == u"COLLECTION" || entryType == u"PAYMENT")
        description = QStringLiteral("Tahsilat");
    else if (entryType == u"CANCELLATION")
        description = QStringLiteral("Sipariş / Satış İptali");
    else if (entryType.startsWith(u"REFUND"))
        description = QStringLiteral("İade");
    else
        description = QStringLiteral("Finansal Hareket");
    const bool tagged = (type == u"SALE" && paid > 0 && generalDebt > 0)
            || (type == u"CANCELLATION" && generalDebt != total);
    const QString stored = tagged ? description + amountsTag(total, paid, generalDebt) : description;

    m_database->writeTransaction(QStringLiteral("CoreNextFinancialTransactionRepository.create"),
                                 [&](DbExecutor &tx) {
        if (!tx.rawQuery(QStringLiteral("SELECT id FROM ledger_entries WHERE id = ? LIMIT 1"), { id })
                     .empty())
            return;
        const QString ledgerCustomer = customerId.isEmpty() ? kWalkInCustomerId : customerId;
        const qint64 balance = ftRepoLedgerBalance(tx, ledgerCustomer, time);
        tx.rawInsert(QStringLiteral("INSERT INTO ledger_entries (id, customer_id, "
                                    "reference_sale_id, entry_type, amount_cents, "
                                    "balance_after_cents, description, created_at) VALUES (?, ?, "
                                    "?, ?, ?, ?, ?, ?)"),
                     { id, ledgerCustomer, x.referenceId ? Json(*x.referenceId) : Json(), entryType,
                       entryAmount, balance + change, stored, time });
        if (customerId.isEmpty())
            return; // The walk-in customer keeps no balance and sends no event.
        tx.rawUpdate(QStringLiteral("UPDATE customers SET balance_cents = ?, updated_at = ? WHERE id = ?"),
                     { balance + change, time, customerId });
        // Negative figures are not sent; everything else syncs with the entry or not at all.
        if (total > 0 && x.amount >= 0 && x.paidAmount >= 0 && x.debtAmount >= 0) {
            const SyncMutation event = SyncV4PayloadAdapter::buildFinancialMutation(
                    x.createdAt.isValid() ? x.createdAt : Clock::instance().now(), customerId,
                    MoneyCents(eventDebt), crypto::uuidV4(), id, MoneyCents(eventPaid),
                    x.paymentMethod, x.referenceId, MoneyCents(eventTotal), x.type,
                    FinancialExtras { 0, description, std::nullopt });
            tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
        }
    });
    return 1;
}

QList<FinancialTransactionEntity> CoreNextFinancialTransactionRepository::select(const QString &where,
                                                                               const SqlArgs &args)
{
    QList<FinancialTransactionEntity> out;
    for (const Json &row : m_database->executor().rawQuery(
                 QStringLiteral("SELECT * FROM ledger_entries WHERE ") + where
                         + QStringLiteral(" ORDER BY created_at DESC, rowid DESC"),
                 args))
        out << rowToEntity(row);
    return out;
}

QList<FinancialTransactionEntity>
CoreNextFinancialTransactionRepository::getByCustomerId(const QString &customerId)
{
    const QString id = customerId.trimmed();
    if (id.isEmpty())
        return {};
    return select(QStringLiteral("customer_id = ?"), { id });
}

QList<FinancialTransactionEntity>
CoreNextFinancialTransactionRepository::getByReferenceId(const QString &referenceId)
{
    const QString id = referenceId.trimmed();
    if (id.isEmpty())
        return {};
    return select(QStringLiteral("reference_sale_id = ?"), { id });
}

bool CoreNextFinancialTransactionRepository::existsByReferenceId(const QString &referenceId,
                                                                 const QString &type)
{
    const QString id = referenceId.trimmed();
    if (id.isEmpty())
        return false;
    const QString wanted = type.trimmed();
    if (!m_database->executor()
                 .rawQuery(QStringLiteral("SELECT id FROM ledger_entries WHERE "
                                          "reference_sale_id = ? AND entry_type")
                                   + like::kEscapedLike + QStringLiteral(" LIMIT 1"),
                           { id, like::containsPattern(wanted.toUpper()) })
                 .empty())
        return true;
    // A sale is booked as "DEBIT" or "SALE_PAID", which the entry text alone does not name: the
    // payment service would book the same sale twice. An entry that reads back as the asked
    // legacy type counts as well.
    for (const FinancialTransactionEntity &entry : getByReferenceId(id))
        if (entry.type.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 CoreNextFinancialTransactionRepository::updateOrderSaleTransaction(const QString &rawCustomer,
                                                                         const QString &rawReference,
                                                                         double amount,
                                                                         double debtAmount,
                                                                         double paidAmount)
{
    const QString customerId = rawCustomer.trimmed();
    const QString reference = rawReference.trimmed();
    const qint64 total = repo_rows::cents(amount);
    const qint64 debt = repo_rows::cents(debtAmount);
    const qint64 paid = repo_rows::cents(paidAmount);
    const QDateTime at = Clock::instance().now();
    const qint64 now = at.toMSecsSinceEpoch();
    return m_database->writeTransaction(
            QStringLiteral("CoreNextFinancialTransactionRepository.updateOrderSaleTransaction"),
            [&](DbExecutor &tx) -> qint64 {
                const Rows found = tx.rawQuery(
                        QStringLiteral("SELECT * FROM ledger_entries WHERE reference_sale_id = ? AND "
                                       "UPPER(entry_type) IN ('DEBIT', 'SALE_PAID', 'SALE', "
                                       "'DEBIT_SALE') ORDER BY created_at, rowid LIMIT 1"),
                        { reference });
                if (found.empty())
                    return 0;
                const FinancialTransactionEntity old = rowToEntity(found.front());
                const qint64 oldDebt = repo_rows::cents(old.debtAmount);
                if (!old.customerId.isEmpty() && oldDebt != 0)
                    tx.rawUpdate(QStringLiteral("UPDATE customers SET balance_cents = balance_cents "
                                                "+ ?, updated_at = ? WHERE id = ?"),
                                 { oldDebt, now, old.customerId });
                const QString ledgerCustomer = customerId.isEmpty() ? kWalkInCustomerId : customerId;
                qint64 balance = 0;
                if (!customerId.isEmpty()) {
                    balance = ftRepoLedgerBalance(tx, ledgerCustomer, now) - debt;
                    tx.rawUpdate(QStringLiteral("UPDATE customers SET balance_cents = ?, updated_at "
                                                "= ? WHERE id = ?"),
                                 { balance, now, customerId });
                } else {
                    ftRepoLedgerBalance(tx, ledgerCustomer, now);
                }
                QString description = QStringLiteral("Sipariş Revizyonu: ") + reference;
                const QString text = description;
                if (paid > 0 && debt > 0)
                    description += amountsTag(total, paid, debt);
                const int changed = tx.rawUpdate(
                        QStringLiteral("UPDATE ledger_entries SET customer_id = ?, entry_type = ?, "
                                       "amount_cents = ?, balance_after_cents = ?, description = ?, "
                                       "created_at = ? WHERE id = ?"),
                        { ledgerCustomer, debt < 1 ? QStringLiteral("SALE_PAID") : QStringLiteral("DEBIT"),
                          debt < 1 ? total : debt, balance, description, now, old.id });
                // The server learns the revision; otherwise its next customer record undoes it.
                if (!customerId.isEmpty() && total > 0 && paid >= 0 && debt >= 0) {
                    const SyncMutation event = SyncV4PayloadAdapter::buildFinancialMutation(
                            at, customerId, MoneyCents(debt), crypto::uuidV4(), old.id,
                            MoneyCents(paid), std::nullopt, reference, MoneyCents(total),
                            QStringLiteral("sale"), FinancialExtras { 0, text, std::nullopt });
                    tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
                }
                return changed;
            });
}

} // namespace korvane::core_next
