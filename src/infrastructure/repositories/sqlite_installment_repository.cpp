/*
 * Keeps customer installment plans, their installments and the ledger rows that record the money
 * in step. Writes run inside one gateway transaction that also queues sync entries for the plan,
 * installment and ledger rows they touch. Creating a plan books the full debt and any down
 * payment, paying an installment books a collection and completes the plan once nothing on it is
 * open, and cancelling closes the plan and books what is still owed. The ledger's reference id
 * ties these steps together: rows booked at creation carry the plan id, payments carry the
 * installment id, and cancellation sums over both.
 */
#include "infrastructure/repositories/sqlite_installment_repository.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

using crypto::uuidV4;

// The plural names are tables and the singular ones are entity types for the sync queue, so the
// two sets are not interchangeable. The hand-written SQL in countOf and cancelPlan spells its
// table names out, so a rename has to reach those as well.
const QString kPlans = QStringLiteral("customer_installment_plans");
const QString kInstallments = QStringLiteral("customer_installments");
const QString kPlanLedger = QStringLiteral("financial_transactions");
const QString kPlanType = QStringLiteral("customer_installment_plan");
const QString kInstallmentType = QStringLiteral("customer_installment");
const QString kLedgerType = QStringLiteral("financial_transaction");
// Year first with zero padding makes text order equal date order, which is what lets the SQL
// compare due_date with <, = and <=.
const QString kDueFormat = QStringLiteral("yyyy-MM-dd");
// A partly paid installment has the status 'partial' and so still counts as unpaid. Cancelled ones
// drop out through is_deleted, which cancelPlan sets together with their status.
const QString kUnpaid = QStringLiteral("status != 'paid' AND is_deleted = 0");

// Decides whether a payment also gets a cash drawer row. Matching ignores case but not surrounding
// spaces. QString::toLower does not follow the system locale, so "NAKIT" matches under a Turkish
// locale too.
bool isCash(const QString &method)
{
    const QString m = method.toLower();
    return m == QStringLiteral("cash") || m == QStringLiteral("nakit");
}

// Callers fill this with designated initializers, which C++ requires in declaration order, so
// moving a field can stop them compiling. Fields left out keep their defaults: a debt row leaves
// paid at 0, and a collection leaves debt at 0.
struct LedgerRow
{
    QString id;
    QString type;
    QString customerId;
    double amount = 0.0;
    double paid = 0.0;
    double debt = 0.0;
    QString referenceId;
    QString description;
    QString paymentMethod;
    QString createdAt;
};

// Inserts the ledger row and queues it; the payload is the row less its local flags.
void postLedgerRow(DbGateway &gateway, const LedgerRow &r)
{
    // The caller must already be in a transaction, since the insert and the enqueue below are
    // separate steps that have to stand or fall together.
    Json row = Json::object();
    row["id"] = r.id;
    row["type"] = r.type;
    row["customer_id"] = r.customerId;
    row["amount"] = r.amount;
    // Each amount is stored twice, as a double and in whole minor units, for example 12.50 beside
    // 1250. cancelPlan sums the minor columns, so they must be filled for a row to count towards
    // what a plan owes.
    row["amount_minor"] = row::minorUnits(r.amount);
    row["paid_amount"] = r.paid;
    row["paid_amount_minor"] = row::minorUnits(r.paid);
    row["debt_amount"] = r.debt;
    row["debt_amount_minor"] = row::minorUnits(r.debt);
    row["reference_id"] = r.referenceId;
    row["description"] = r.description;
    row["payment_method"] = r.paymentMethod;
    row["is_deleted"] = 0;
    row["is_synced"] = 0;
    row["created_at"] = r.createdAt;
    gateway.insert(kPlanLedger, row);
    // Erased only after the insert, which stores both flags; the same object then serves as the
    // payload.
    row.erase("is_deleted");
    row.erase("is_synced");
    SyncOutboxV4::enqueue(gateway, r.id, kLedgerType, SyncOperation::upsert, row);
}

// Keeps the row order of the query, so the sorting asked for in SQL reaches the caller.
QList<CustomerInstallmentEntity> installmentsOf(const Rows &rows)
{
    QList<CustomerInstallmentEntity> list;
    for (const Json &row : rows)
        list.append(CustomerInstallmentEntity::fromMap(row));
    return list;
}

// The condition is joined into the SQL as it stands, so it must be fixed text from this code, with
// values passed through args in the order of their placeholders.
qint64 countOf(DbGateway &gateway, const QString &where, const SqlArgs &args)
{
    const Rows rows = gateway.rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM customer_installments WHERE ") + where,
            args);
    // COUNT yields one row even when nothing matches, so an empty result means failure and not
    // zero. Reading it as zero would make payInstallment mark a plan completed.
    if (rows.empty())
        throw StateError(QStringLiteral("Taksit sayımı sonuç vermedi."));
    return row::integer(rows.front(), "count");
}

} // namespace

// The methods dereference the gateway without a null test, so it must not be null.
SqliteInstallmentRepository::SqliteInstallmentRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

// Counts from the first date and clamps the day to the length of the target month. From 31 January
// 2025, one month gives 28 February and two months give 31 March, because a clamped day is not
// carried into the next installment. The month count must not be negative, since the loop carries
// years upward only.
QDate SqliteInstallmentRepository::addMonths(const QDate &first, int months)
{
    int month = first.month() + months;
    int year = first.year();
    // November plus 3 gives month 14, which becomes month 2 of the following year.
    while (month > 12) {
        month -= 12;
        ++year;
    }
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(first.day(), last));
}

// Completed plans stay in this list; cancelled ones do not, because cancelPlan marks them deleted.
QList<CustomerInstallmentPlanEntity>
SqliteInstallmentRepository::getPlansForCustomer(const QString &customerId)
{
    QList<CustomerInstallmentPlanEntity> list;
    for (const Json &row : m_gateway->query(kPlans,
                                            { .where = QStringLiteral(
                                                      "customer_id = ? AND is_deleted = 0"),
                                              .whereArgs = { customerId },
                                              .orderBy = QStringLiteral("created_at DESC") }))
        list.append(CustomerInstallmentPlanEntity::fromMap(row));
    return list;
}

QList<CustomerInstallmentEntity>
SqliteInstallmentRepository::getInstallmentsForCustomer(const QString &customerId)
{
    // The installment number settles the order when several installments fall due on the same day.
    return installmentsOf(m_gateway->query(
            kInstallments,
            { .where = QStringLiteral("customer_id = ? AND is_deleted = 0"),
              .whereArgs = { customerId },
              .orderBy = QStringLiteral("due_date ASC, installment_no ASC") }));
}

QList<CustomerInstallmentEntity> SqliteInstallmentRepository::getInstallmentsForPlan(
        const QString &planId)
{
    return installmentsOf(m_gateway->query(kInstallments,
                                           { .where = QStringLiteral(
                                                     "plan_id = ? AND is_deleted = 0"),
                                             .whereArgs = { planId },
                                             .orderBy = QStringLiteral("installment_no ASC") }));
}

// Only the upper bound is tested, so overdue installments are included however old they are. With
// today at 2025-03-10 and daysAhead at 3, the bound is 2025-03-13, itself included; 0 stops at
// today.
QList<CustomerInstallmentEntity>
SqliteInstallmentRepository::getDueOrOverdueInstallments(int daysAhead)
{
    const QString limit = Clock::instance().now().addDays(daysAhead).toString(kDueFormat);
    return installmentsOf(m_gateway->query(
            kInstallments,
            { .where = kUnpaid + QStringLiteral(" AND due_date <= ?"),
              .whereArgs = { limit },
              .orderBy = QStringLiteral("due_date ASC") }));
}

// The three date conditions do not overlap, so an installment is counted at most once. The keys
// are present even when their count is zero.
QMap<QString, qint64> SqliteInstallmentRepository::getDueSummary()
{
    // Both bounds come from one clock reading, so a call that runs across midnight cannot mix two
    // different days.
    const QDateTime now = Clock::instance().now();
    const QString today = now.toString(kDueFormat);
    // 604800 seconds is seven times 86400. At noon on 2025-03-10 the limit is 2025-03-17, so
    // "upcoming" covers the 11th to the 17th.
    const QString limit = now.addSecs(604800).toString(kDueFormat);
    QMap<QString, qint64> summary;
    summary.insert(QStringLiteral("overdue"),
                   countOf(*m_gateway, kUnpaid + QStringLiteral(" AND due_date < ?"), { today }));
    summary.insert(QStringLiteral("today"),
                   countOf(*m_gateway, kUnpaid + QStringLiteral(" AND due_date = ?"), { today }));
    summary.insert(QStringLiteral("upcoming"),
                   countOf(*m_gateway,
                           kUnpaid + QStringLiteral(" AND due_date > ? AND due_date <= ?"),
                           { today, limit }));
    return summary;
}

// Called from inside the payment's transaction, after the ledger row is posted. A std::exception
// from the insert ends here, so the caller does not learn whether a drawer row exists. The row is
// not queued for sync, and it stores whole cents and epoch milliseconds where the ledger has ISO
// text for its time.
void SqliteInstallmentRepository::tryCashDrawerRow(const QString &prefix,
                                                   const QString &category,
                                                   double amount,
                                                   const QString &description,
                                                   qint64 nowMs)
{
    try {
        // A savepoint of its own: the legacy schema has no drawer table, and that failure must
        // leave the payment's transaction as it was.
        m_gateway->transaction([&] {
            Json row = Json::object();
            row["id"] = QString(prefix + uuidV4());
            row["type"] = "INFLOW";
            row["amount_cents"] = SafeMoney::toCents(amount);
            row["category"] = category;
            row["description"] = description;
            row["created_at"] = nowMs;
            m_gateway->insert(QStringLiteral("cash_transactions"), row);
        });
    } catch (const std::exception &) {
        // No drawer in this database: the ledger row is the record of the money.
    }
}

CustomerInstallmentPlanEntity SqliteInstallmentRepository::createPlan(const QString &customerId,
                                                                      const QString &description,
                                                                      const QString &paymentMethod,
                                                                      const QDateTime &firstDueDate,
                                                                      int installmentCount,
                                                                      double downPayment,
                                                                      double totalAmount)
{
    // The checks are written as negated comparisons so that NaN fails them too: any comparison
    // with NaN is false, and the negation then throws.
    if (!(totalAmount > 0))
        throw ArgumentError(QStringLiteral("Toplam tutar sıfırdan büyük olmalıdır."));
    if (installmentCount < 1)
        throw ArgumentError(QStringLiteral("Taksit sayısı en az 1 olmalıdır."));
    // A down payment equal to the total is refused as well, because nothing would be left to
    // spread over the installments.
    if (!(downPayment < totalAmount))
        throw ArgumentError(QStringLiteral("Peşinat toplam tutardan küçük olmalıdır."));

    // Read once, so the plan, its installments and its ledger rows share the same creation time.
    const QDateTime now = Clock::instance().now();
    const QString nowText = toIso8601String(now);
    CustomerInstallmentPlanEntity plan {
        .id = QStringLiteral("plan-") + uuidV4(),
        .customerId = customerId,
        .totalAmount = totalAmount,
        .downPayment = downPayment,
        .installmentCount = installmentCount,
        .description = description,
        .status = QStringLiteral("active"),
        .createdAt = now,
        .updatedAt = now,
    };
    // The list should hold one part per installment. The value(i) call in the loop yields 0.0 for
    // an index past the end instead of failing.
    const QList<double> parts
            = SafeMoney::splitInstallments(plan.financedAmount(), installmentCount);
    // Converted to local time before the date is taken, since the calendar day depends on the
    // zone: 22:00 UTC on 9 March is already 10 March at UTC+3.
    const QDate firstDue = firstDueDate.toLocalTime().date();
    QList<CustomerInstallmentEntity> installments;
    // Index 0 puts the first installment on the first due date itself, while the numbers shown to
    // the user start at 1.
    for (int i = 0; i < installmentCount; ++i) {
        installments.append(CustomerInstallmentEntity {
                .id = QStringLiteral("inst-") + uuidV4(),
                .planId = plan.id,
                .customerId = customerId,
                .installmentNo = i + 1,
                .amount = parts.value(i),
                .dueDate = addMonths(firstDue, i).toString(kDueFormat),
                .createdAt = now,
                .updatedAt = now,
        });
    }
    const QString count = QString::number(installmentCount);
    const QString debtText = description.isEmpty()
            ? QString(QStringLiteral("Taksitli Borç (") + count + QStringLiteral(" Taksit)"))
            : QString(QStringLiteral("Taksitli Borç: ") + description + QStringLiteral(" (")
                      + count + QStringLiteral(" Taksit)"));
    const QString downText = description.isEmpty()
            ? QStringLiteral("Taksit Peşinatı")
            : QString(QStringLiteral("Taksit Peşinatı: ") + description);

    // Everything that can be worked out beforehand is ready by now, so the transaction holds
    // little but writes. The plan, its installments and its ledger rows are committed together.
    m_gateway->transaction([&] {
        const Json planRow = plan.toMap();
        m_gateway->insert(kPlans, planRow);
        SyncOutboxV4::enqueue(*m_gateway, plan.id, kPlanType, SyncOperation::upsert, planRow);
        for (const CustomerInstallmentEntity &installment : installments) {
            const Json row = installment.toMap();
            m_gateway->insert(kInstallments, row);
            SyncOutboxV4::enqueue(*m_gateway, installment.id, kInstallmentType,
                                  SyncOperation::upsert, row);
        }
        // The debt is booked at the full total and the down payment as a separate collection. For
        // a total of 1000 with 200 down, the ledger holds debt 1000 and paid 200, which leaves
        // 800. Both rows carry the plan id, by which cancelPlan finds them again.
        postLedgerRow(*m_gateway,
                      { .id = QStringLiteral("trans-debt-") + uuidV4(),
                        .type = QStringLiteral("manual_debt"),
                        .customerId = customerId,
                        .amount = totalAmount,
                        .debt = totalAmount,
                        .referenceId = plan.id,
                        .description = debtText,
                        .paymentMethod = QStringLiteral("veresiye"),
                        .createdAt = nowText });
        // Without a down payment there is no collection to book, and no drawer row either.
        if (downPayment > 0) {
            postLedgerRow(*m_gateway,
                          { .id = QStringLiteral("trans-col-") + uuidV4(),
                            .type = QStringLiteral("collection"),
                            .customerId = customerId,
                            .amount = downPayment,
                            .paid = downPayment,
                            .referenceId = plan.id,
                            .description = downText,
                            .paymentMethod = paymentMethod,
                            .createdAt = nowText });
            if (isCash(paymentMethod)) {
                tryCashDrawerRow(QStringLiteral("cash-down-"),
                                 QStringLiteral("INSTALLMENT_DOWNPAYMENT"), downPayment, downText,
                                 now.toMSecsSinceEpoch());
            }
        }
    });
    return plan;
}

// Books one payment, full or partial, against an installment. It updates the installment, posts
// the collection and then checks whether the plan is finished. Throwing from inside the
// transaction, as for an unknown installment or too large an amount, leaves before the first
// write.
void SqliteInstallmentRepository::payInstallment(const QString &installmentId,
                                                 const QString &note,
                                                 const QString &paymentMethod,
                                                 double amount)
{
    if (!(amount > 0))
        throw ArgumentError(QStringLiteral("Tahsilat tutarı sıfırdan büyük olmalıdır."));
    const QDateTime now = Clock::instance().now();
    const QString nowText = toIso8601String(now);

    m_gateway->transaction([&] {
        // Read inside the transaction, so the remaining amount is checked against the same state
        // that the update below changes.
        const Rows found = m_gateway->query(kInstallments,
                                            { .where = QStringLiteral("id = ? AND is_deleted = 0"),
                                              .whereArgs = { installmentId },
                                              .limit = 1 });
        if (found.empty())
            throw StateError(QStringLiteral("Taksit bulunamadı."));
        const CustomerInstallmentEntity installment = CustomerInstallmentEntity::fromMap(found[0]);
        // Not one kuruş above what is left: the installment would show more paid than it owes.
        if (SafeMoney::toCents(amount) > SafeMoney::toCents(installment.remainingAmount()))
            throw ArgumentError(QStringLiteral("Kalan tutardan fazla girilemez."));

        // With an installment of 100 and 60 already paid, a payment of 25 gives 85 and the status
        // "partial", while a payment of 40 gives 100 and "paid".
        const double newPaid = SafeMoney::add(installment.paidAmount, amount);
        const bool fullyPaid = SafeMoney::isGreaterOrEqual(newPaid, installment.amount);
        const QString status = fullyPaid ? QStringLiteral("paid") : QStringLiteral("partial");
        // A partial payment carries over the stored paid_at, so the field gets a new time only
        // when the installment is settled.
        const Json paidAt = fullyPaid ? Json(nowText) : row::field(found[0], "paid_at");
        // Made before either row is written, because the installment stores this id and the ledger
        // row has to be inserted under the same one.
        const QString paymentId = QStringLiteral("trans-col-") + uuidV4();
        const QString number = QString::number(installment.installmentNo);
        const QString trimmedNote = note.trimmed();
        const QString description = trimmedNote.isEmpty()
                ? QString(number + QStringLiteral(". Taksit Tahsilatı"))
                : QString(number + QStringLiteral(". Taksit Tahsilatı (") + trimmedNote
                          + QStringLiteral(")"));

        Json changed = Json::object();
        changed["paid_amount"] = newPaid;
        changed["status"] = status;
        changed["paid_at"] = paidAt;
        // Each payment overwrites this link, so it points to the latest one. Earlier payments are
        // found through the ledger rows whose reference_id is the installment.
        changed["financial_transaction_id"] = paymentId;
        changed["updated_at"] = nowText;
        changed["is_synced"] = 0;
        m_gateway->update(kInstallments, changed, QStringLiteral("id = ?"), { installmentId });

        // The reference is the installment id and not the plan id, which is why cancelPlan has to
        // gather the installment ids before it sums the collections.
        const LedgerRow payment { .id = paymentId,
                                  .type = QStringLiteral("collection"),
                                  .customerId = installment.customerId,
                                  .amount = amount,
                                  .paid = amount,
                                  .referenceId = installmentId,
                                  .description = description,
                                  .paymentMethod = paymentMethod,
                                  .createdAt = nowText };
        postLedgerRow(*m_gateway, payment);
        if (isCash(paymentMethod)) {
            tryCashDrawerRow(QStringLiteral("cash-inst-"), QStringLiteral("INSTALLMENT"), amount,
                             description, now.toMSecsSinceEpoch());
        }

        // The entity still holds the values from before the payment, so the payload takes its
        // unchanged fields from there and the new amount, status, time and payment id from the
        // locals.
        Json payload = Json::object();
        payload["id"] = installment.id;
        payload["plan_id"] = installment.planId;
        payload["customer_id"] = installment.customerId;
        payload["installment_no"] = installment.installmentNo;
        payload["amount"] = installment.amount;
        // The first ten characters are the yyyy-MM-dd part, so a stored value with a time after it
        // is sent as a date only.
        payload["due_date"] = installment.dueDate.left(10);
        payload["paid_amount"] = newPaid;
        payload["status"] = status;
        payload["paid_at"] = paidAt;
        payload["financial_transaction_id"] = paymentId;
        payload["updated_at"] = nowText;
        SyncOutboxV4::enqueue(*m_gateway, installment.id, kInstallmentType,
                              SyncOperation::upsert, payload);

        // Must run after the installment update, or the installment just settled would still count
        // as unpaid and the plan would stay active. With two of three installments paid, settling
        // the third brings the count to 0; a partial payment leaves it at 1 or more.
        if (countOf(*m_gateway, QStringLiteral("plan_id = ? AND ") + kUnpaid,
                    { installment.planId })
            == 0) {
            Json plan = Json::object();
            plan["status"] = "completed";
            plan["updated_at"] = nowText;
            plan["is_synced"] = 0;
            m_gateway->update(kPlans, plan, QStringLiteral("id = ?"), { installment.planId });
            // Carries only the ids and the fields that changed, unlike the full row queued when
            // the plan was created.
            Json planPayload = Json::object();
            planPayload["id"] = installment.planId;
            planPayload["customer_id"] = installment.customerId;
            planPayload["status"] = "completed";
            planPayload["updated_at"] = nowText;
            SyncOutboxV4::enqueue(*m_gateway, installment.planId, kPlanType,
                                  SyncOperation::upsert, planPayload);
        }
    });
}

// Soft-deletes a plan and its installments, then books whatever is still owed as a cancellation
// row. No table row is removed. The installment loop also collects the ids that the ledger sum
// needs, so it has to come before that query.
void SqliteInstallmentRepository::cancelPlan(const QString &planId)
{
    const QString nowText = toIso8601String(Clock::instance().now());
    m_gateway->transaction([&] {
        const Rows plans = m_gateway->query(
                kPlans,
                { .where = QStringLiteral("id = ? AND is_deleted = 0"), .whereArgs = { planId },
                  .limit = 1 });
        // An unknown or already cancelled plan changes nothing, so nothing is sent either.
        if (plans.empty())
            return;
        const QString customerId = row::text(plans[0], "customer_id");

        Json planChange = Json::object();
        planChange["status"] = "cancelled";
        planChange["is_deleted"] = 1;
        planChange["updated_at"] = nowText;
        planChange["is_synced"] = 0;
        m_gateway->update(kPlans, planChange, QStringLiteral("id = ?"), { planId });
        Json planPayload = Json::object();
        planPayload["id"] = planId;
        // A missing customer is left out of the payload instead of being sent as an empty id.
        if (!customerId.isEmpty())
            planPayload["customer_id"] = customerId;
        planPayload["status"] = "cancelled";
        planPayload["is_deleted"] = 1;
        planPayload["updated_at"] = nowText;
        // The sync entry goes out as a removal although the local row stays in place with
        // is_deleted set.
        SyncOutboxV4::enqueue(*m_gateway, planId, kPlanType, SyncOperation::remove, planPayload);

        // Open installments are cancelled; paid ones stay paid. All leave the lists with their
        // plan.
        SqlArgs references { planId };
        // There is one placeholder for each entry in references, and the two must grow together.
        // Starting with the plan id keeps the IN list from being empty when the plan has no
        // installments.
        QString placeholders = QStringLiteral("?");
        for (const Json &row : m_gateway->query(
                     kInstallments,
                     { .where = QStringLiteral("plan_id = ? AND is_deleted = 0"),
                       .whereArgs = { planId },
                       .orderBy = QStringLiteral("installment_no ASC") })) {
            const QString id = row::text(row, "id");
            // Taken from the row as it was read, before the update below overwrites its status.
            const bool paid = CustomerInstallmentEntity::fromMap(row).isPaid();
            const QString status = paid ? QStringLiteral("paid") : QStringLiteral("cancelled");
            Json change = Json::object();
            change["status"] = status;
            change["is_deleted"] = 1;
            change["updated_at"] = nowText;
            change["is_synced"] = 0;
            m_gateway->update(kInstallments, change, QStringLiteral("id = ?"), { id });
            Json payload = Json::object();
            payload["id"] = id;
            payload["plan_id"] = planId;
            // The plan's customer is the default when the installment row has none of its own.
            const QString owner = row::text(row, "customer_id", customerId);
            if (!owner.isEmpty())
                payload["customer_id"] = owner;
            payload["status"] = status;
            payload["is_deleted"] = 1;
            payload["updated_at"] = nowText;
            SyncOutboxV4::enqueue(*m_gateway, id, kInstallmentType, SyncOperation::remove,
                                  payload);
            // Paid installments are added too, since their collections have to be taken off the
            // debt.
            references.push_back(id);
            placeholders += QStringLiteral(",?");
        }

        // What the plan still owes: its live debt less every live collection taken on it.
        const Rows owed = m_gateway->rawQuery(
                QStringLiteral("SELECT COALESCE(SUM(CASE WHEN type = 'manual_debt' THEN "
                               "debt_amount_minor ELSE 0 END), 0) AS debt,"
                               " COALESCE(SUM(CASE WHEN type = 'collection' THEN "
                               "paid_amount_minor ELSE 0 END), 0) AS paid"
                               " FROM financial_transactions WHERE is_deleted = 0"
                               " AND deleted_at IS NULL AND reference_id IN (")
                        + placeholders + QStringLiteral(")"),
                references);
        // For a plan of 1000 with 200 down and one installment of 200 paid, the debt is 100000 and
        // the paid sum 40000 in minor units, so 60000 is left. Whole units keep the subtraction
        // free of rounding errors.
        const qint64 rest = owed.empty()
                ? 0
                : row::integer(owed[0], "debt") - row::integer(owed[0], "paid");
        // Leaves only the lambda, without an error, so the status changes made above still stand
        // and just the ledger row is skipped.
        if (rest <= 0)
            return;
        const QString description = row::text(plans[0], "description");
        // The rest is turned back into major units, 60000 into 600.00, because postLedgerRow takes
        // doubles and works out the minor columns itself.
        postLedgerRow(*m_gateway,
                      { .id = QStringLiteral("trans-cancel-") + uuidV4(),
                        .type = QStringLiteral("cancellation"),
                        .customerId = customerId,
                        .amount = static_cast<double>(rest) / 100.0,
                        .debt = static_cast<double>(rest) / 100.0,
                        .referenceId = planId,
                        .description = description.isEmpty()
                                ? QStringLiteral("Taksit Planı İptali")
                                : QString(QStringLiteral("Taksit Planı İptali: ") + description),
                        .paymentMethod = QStringLiteral("veresiye"),
                        .createdAt = nowText });
    });
}

} // namespace korvane
