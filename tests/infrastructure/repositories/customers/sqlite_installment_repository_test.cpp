/*
 * Exercises the installment repository on a test database and checks each action in up to three
 * places: what the repository reads back, the customer's ledger rows and stored balance, and the
 * outbox rows queued for sync. The shared fixture supplies one customer, a plan shortcut and
 * ordered views of the ledger and outbox, so tests can rely on the order of writes. In these
 * balances a debt lowers the figure and a collection raises it. Date-dependent tests set or pin
 * the clock first. The last test needs no database and checks only how entities are built from
 * rows.
 */
#include "infrastructure/repositories/customers/customer_fixture.h"

#include "platform/errors/app_error.h"

namespace korvane::test {
namespace {

class InstallmentRepositoryTest : public CustomerStoreTest
{
protected:
    // Each test starts with customer c1, whose id plan() and ledger() hard-code. The base set-up
    // runs before the customer is added.
    void SetUp() override
    {
        CustomerStoreTest::SetUp();
        addCustomer({ "c1", "AYŞE" });
    }

    // Takes total, down and count, whereas createPlan expects count, down and total, so keep the
    // swap in mind when editing. The first due date is on the 15th, a day every month has, so
    // month-end handling plays no part in tests using this helper.
    CustomerInstallmentPlanEntity plan(double total, double down, int count,
                                       const QString &method = QStringLiteral("cash"))
    {
        return installments->createPlan(QStringLiteral("c1"), QStringLiteral("Buzdolabı"), method,
                                        QDateTime(QDate(2026, 4, 15), QTime(0, 0)), count, down,
                                        total);
    }

    // Sorted by rowid, so rows come in the order they were written and back() is the latest
    // posting. Deleted rows are not filtered out; the cancellation test needs to see the
    // is_deleted flag itself.
    Rows ledger()
    {
        return gateway.rawQuery(QStringLiteral(
                "SELECT id, type, amount, paid_amount, debt_amount, reference_id, description,"
                " is_deleted FROM financial_transactions WHERE customer_id = 'c1' ORDER BY rowid"));
    }

    QStringList outboxKinds()
    {
        QStringList kinds;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT entity_type, operation FROM sync_outbox_v4 ORDER BY rowid")))
            kinds << row["entity_type"].get<QString>() + u' ' + row["operation"].get<QString>();
        return kinds;
    }
};

// Each date is counted from the first one, not from the previous one. 31 January plus one month is
// cut to 28 February, yet plus two months is 31 March again; stepping from date to date would stay
// stuck on the 28th.
TEST_F(InstallmentRepositoryTest, DueDatesKeepTheDayOrTheMonthsLastDay)
{
    const struct
    {
        QDate first;
        QStringList dates;
    } cases[] = {
        { QDate(2025, 1, 31), { "2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30" } },
        { QDate(2024, 2, 29), { "2024-02-29", "2024-03-29" } },
        { QDate(2024, 1, 31), { "2024-01-31", "2024-02-29", "2024-03-31" } },
        { QDate(2025, 11, 30), { "2025-11-30", "2025-12-30", "2026-01-30", "2026-02-28" } },
    };
    for (const auto &c : cases) {
        QStringList dates;
        // Starting at 0 also checks that adding no months leaves the date alone.
        for (int i = 0; i < c.dates.size(); ++i)
            dates << SqliteInstallmentRepository::addMonths(c.first, i).toString(Qt::ISODate);
        EXPECT_EQ(dates, c.dates) << c.first.toString(Qt::ISODate).toStdString();
    }
    // The plan writes them from its first due date.
    const auto p = installments->createPlan(QStringLiteral("c1"), {}, QStringLiteral("cash"),
                                            QDateTime(QDate(2025, 1, 31), QTime(0, 0)), 3, 0, 90);
    QStringList written;
    for (const auto &i : installments->getInstallmentsForPlan(p.id))
        written << i.dueDate;
    EXPECT_EQ(written, QStringList({ "2025-01-31", "2025-02-28", "2025-03-31" }));
}

// The equal parts are rounded down and the last one takes what is left. 1000 over 7 gives six
// parts of 142, together 852, and a last part of 148. 2.5 over 3 gives 0.83, 0.83 and 0.84. A down
// payment comes off first, so 1000 with 100 down splits 900.
TEST_F(InstallmentRepositoryTest, PlanSplitsTheFinancedAmountAndPostsDebtAndDownPayment)
{
    const struct
    {
        double total, down;
        int count;
        QList<double> parts;
    } cases[] = {
        { 1000, 100, 3, { 300, 300, 300 } },
        { 1000, 0, 3, { 333, 333, 334 } },
        { 1000, 0, 7, { 142, 142, 142, 142, 142, 142, 148 } },
        { 2.5, 0, 3, { 0.83, 0.83, 0.84 } },
        { 75.3, 0, 1, { 75.3 } },
    };
    for (const auto &c : cases) {
        const auto p = plan(c.total, c.down, c.count);
        QList<double> parts;
        for (const auto &i : installments->getInstallmentsForPlan(p.id))
            parts << i.amount;
        // Lists of doubles compare exactly, without tolerance, so the stored parts must equal the
        // written literals.
        EXPECT_EQ(parts, c.parts) << c.total << " in " << c.count;
    }

    // 1000 with 100 down: a debt row of the whole total and a collection of the down payment.
    const double before = storedBalance(QStringLiteral("c1"));
    // The plans made in the loop have queued rows too. Clearing them lets outboxKinds() below show
    // this one plan alone.
    gateway.execute(QStringLiteral("DELETE FROM sync_outbox_v4"));
    const auto p = plan(1000, 100, 3);
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")) - before, -900);
    const Rows rows = ledger();
    // The debt is posted before the down payment, so they are the last two rows, in that order.
    const Json &debtRow = rows[rows.size() - 2];
    const Json &downRow = rows.back();
    EXPECT_EQ(debtRow["type"], "manual_debt");
    EXPECT_DOUBLE_EQ(debtRow["debt_amount"].get<double>(), 1000);
    EXPECT_EQ(debtRow["description"], "Taksitli Borç: Buzdolabı (3 Taksit)");
    EXPECT_EQ(debtRow["reference_id"], p.id.toStdString());
    EXPECT_EQ(downRow["type"], "collection");
    EXPECT_DOUBLE_EQ(downRow["paid_amount"].get<double>(), 100);
    EXPECT_EQ(downRow["description"], "Taksit Peşinatı: Buzdolabı");
    // The whole list is compared, so an extra, missing or reordered outbox row fails here: first
    // the plan, then its three installments, then the two ledger rows.
    EXPECT_EQ(outboxKinds(),
              QStringList({ "customer_installment_plan UPSERT", "customer_installment UPSERT",
                            "customer_installment UPSERT", "customer_installment UPSERT",
                            "financial_transaction UPSERT", "financial_transaction UPSERT" }));
}

// A down payment equal to the total is refused as well, since nothing would be left to finance.
// ADD_FAILURE is reached only when a call returns without throwing.
TEST_F(InstallmentRepositoryTest, BadArgumentsWriteNothing)
{
    const struct
    {
        double total, down;
        int count;
        const char *message;
    } cases[] = {
        { 0, 0, 3, "Toplam tutar sıfırdan büyük olmalıdır." },
        { 100, 0, 0, "Taksit sayısı en az 1 olmalıdır." },
        { 100, 100, 2, "Peşinat toplam tutardan küçük olmalıdır." },
    };
    for (const auto &c : cases) {
        try {
            plan(c.total, c.down, c.count);
            ADD_FAILURE() << c.message;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    const auto p = plan(300, 0, 3);
    const QString first = installments->getInstallmentsForPlan(p.id).first().id;
    // Both counts are taken after the valid plan has written its rows, so any growth comes from
    // the refused payments.
    const qint64 ledgerRows = count(QStringLiteral("financial_transactions"));
    const qint64 queued = count(QStringLiteral("sync_outbox_v4"));
    // Each installment is 300 / 3 = 100, which makes 100.01 the smallest overpayment.
    const struct
    {
        QString id;
        double amount;
        const char *message;
    } payments[] = {
        { first, 0, "Tahsilat tutarı sıfırdan büyük olmalıdır." },
        { first, -5, "Tahsilat tutarı sıfırdan büyük olmalıdır." },
        { QStringLiteral("inst-none"), 10, "Taksit bulunamadı." },
        // Not one kuruş above the remainder.
        { first, 100.01, "Kalan tutardan fazla girilemez." },
    };
    for (const auto &c : payments) {
        try {
            installments->payInstallment(c.id, {}, QStringLiteral("cash"), c.amount);
            ADD_FAILURE() << c.message;
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerRows);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), queued);
    // Paying exactly the remainder is allowed. That the full 100 still fits also shows the refused
    // attempts left the paid amount untouched.
    installments->payInstallment(first, {}, QStringLiteral("cash"), 100);
    EXPECT_TRUE(installments->getInstallmentsForPlan(p.id).first().isPaid());
}

// Two installments of 300 each. The first is paid as 50 and then 250, the second in one go, and
// the plan completes only when both are paid.
TEST_F(InstallmentRepositoryTest, PaymentsMovePartialToPaidAndCompleteThePlan)
{
    const auto p = plan(600, 0, 2);
    auto list = installments->getInstallmentsForPlan(p.id);
    const double before = storedBalance(QStringLiteral("c1"));

    installments->payInstallment(list[0].id, QStringLiteral("  elden "), QStringLiteral("Nakit"),
                                 50);
    auto first = installments->getInstallmentsForPlan(p.id)[0];
    EXPECT_EQ(first.status, QStringLiteral("partial"));
    EXPECT_EQ(first.paidAt, std::nullopt);
    // The description carries the installment number and the note with its surrounding spaces
    // trimmed.
    EXPECT_EQ(ledger().back()["description"], "1. Taksit Tahsilatı (elden)");

    // Moving the clock on separates the two payments, so paidAt below can match only the one that
    // closed the installment.
    clock->advanceMs(60'000);
    installments->payInstallment(list[0].id, {}, QStringLiteral("bank_transfer"), 250);
    first = installments->getInstallmentsForPlan(p.id)[0];
    EXPECT_EQ(first.status, QStringLiteral("paid"));
    EXPECT_EQ(first.paidAt, clock->now());
    // The installment points at the ledger row of its latest payment, the one that closed it.
    EXPECT_EQ(first.financialTransactionId, ledger().back()["id"].get<QString>());
    EXPECT_EQ(installments->getPlansForCustomer(QStringLiteral("c1")).first().status,
              QStringLiteral("active"));

    installments->payInstallment(list[1].id, {}, QStringLiteral("credit_card"), 300);
    EXPECT_EQ(installments->getPlansForCustomer(QStringLiteral("c1")).first().status,
              QStringLiteral("completed"));
    // The starting figure was read after the plan's debt was posted, so 50 + 250 + 300 raises it
    // by 600.
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")) - before, 600);
    // The installment's payload is its payment's view: the new paid amount and status.
    const Rows queued = outbox(QStringLiteral("customer_installment"));
    const Json payload = payloadOf(queued[1]);
    EXPECT_EQ(payload["status"], "paid");
    EXPECT_DOUBLE_EQ(payload["paid_amount"].get<double>(), 300);
    EXPECT_EQ(payloadOf(outbox(QStringLiteral("customer_installment_plan"))[0])["status"],
              "completed");
}

TEST_F(InstallmentRepositoryTest, CancellingKeepsTheMoneyReceivedAndTakesBackOnlyTheRest)
{
    // An older debt of 40 outside the plan, which the cancellation must leave standing.
    addLedger(QStringLiteral("old"), "manual_debt", QStringLiteral("c1"), 40, 0, 40, at(1));
    const double before = storedBalance(QStringLiteral("c1"));
    const auto p = plan(1000, 100, 3);
    const auto list = installments->getInstallmentsForPlan(p.id);
    installments->payInstallment(list[0].id, {}, QStringLiteral("cash"), 300);
    installments->payInstallment(list[1].id, {}, QStringLiteral("cash"), 120);
    // The 900 financed makes three parts of 300: the first is now paid, the second has 120 and the
    // third nothing.
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")), before - 1000 + 100 + 300 + 120);

    installments->cancelPlan(p.id);
    // Back to where the account stood before the plan, every collection still on record.
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")), before);
    const Rows rows = ledger();
    for (const Json &row : rows)
        EXPECT_EQ(row["is_deleted"], 0) << row["id"].get<QString>();
    EXPECT_EQ(rows.back()["type"], "cancellation");
    // What is still owed: 180 on the second installment plus 300 on the third.
    EXPECT_DOUBLE_EQ(rows.back()["debt_amount"].get<double>(), 480);
    EXPECT_TRUE(installments->getPlansForCustomer(QStringLiteral("c1")).isEmpty());
    EXPECT_TRUE(installments->getInstallmentsForCustomer(QStringLiteral("c1")).isEmpty());
    // A cancelled plan disappears from the repository's lists, so the statuses are read from the
    // table. The fully paid installment keeps its status, while the partly paid one becomes
    // cancelled.
    const Rows states = gateway.rawQuery(QStringLiteral(
            "SELECT status FROM customer_installments WHERE plan_id = ? ORDER BY installment_no"),
                                         { p.id });
    EXPECT_EQ(states[0]["status"], "paid");
    EXPECT_EQ(states[1]["status"], "cancelled");
    EXPECT_EQ(states[2]["status"], "cancelled");
    const Rows deletions = gateway.rawQuery(QStringLiteral(
            "SELECT COUNT(*) AS n FROM sync_outbox_v4 WHERE operation = 'DELETE'"));
    EXPECT_EQ(deletions[0]["n"], 4); // the plan and its three installments

    // A second cancel, or an unknown plan, changes nothing and queues nothing.
    const qint64 queued = count(QStringLiteral("sync_outbox_v4"));
    // Posting the 480 again would push the balance above its starting point, which the last check
    // would catch.
    installments->cancelPlan(p.id);
    installments->cancelPlan(QStringLiteral("plan-unknown"));
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), queued);
    EXPECT_DOUBLE_EQ(storedBalance(QStringLiteral("c1")), before);
}

TEST_F(InstallmentRepositoryTest, DueCountsFollowTheClockAcrossMidnight)
{
    clock->set(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59)));
    // Inserts installments directly, so due date and status can be chosen freely. The id joins
    // both, which keeps the two rows due on 10 March apart.
    const auto due = [&](const char *date, const char *status = "pending") {
        Json row = Json::object();
        row["id"] = QStringLiteral("inst-%1-%2").arg(QString::fromUtf8(date),
                                                     QString::fromUtf8(status));
        row["plan_id"] = "plan-x";
        row["customer_id"] = "c1";
        row["installment_no"] = 1;
        row["amount"] = 10.0;
        row["due_date"] = date;
        row["status"] = status;
        row["created_at"] = "2026-01-01T00:00:00.000";
        row["updated_at"] = "2026-01-01T00:00:00.000";
        gateway.insert(QStringLiteral("customer_installments"), row);
    };
    due("2026-03-09");
    due("2026-03-10");
    due("2026-03-10", "partial");
    due("2026-03-11");
    due("2026-03-17");
    due("2026-03-18");
    due("2026-03-05", "paid");
    using Summary = QMap<QString, qint64>;
    // On 10 March the 9th is overdue, both rows of the 10th count as today, and the 11th and 17th
    // are upcoming. The window includes the seventh day, so the 18th is left out, as is the paid
    // row.
    EXPECT_EQ(installments->getDueSummary(),
              (Summary { { "overdue", 1 }, { "today", 2 }, { "upcoming", 2 } }));
    EXPECT_EQ(installments->getDueOrOverdueInstallments(7).size(), 5);
    clock->advanceMs(1000); // midnight
    // One second later it is the 11th: three rows are overdue, the 11th is today, and the 17th and
    // 18th are upcoming, giving six in all.
    EXPECT_EQ(installments->getDueSummary(),
              (Summary { { "overdue", 3 }, { "today", 1 }, { "upcoming", 2 } }));
    EXPECT_EQ(installments->getDueOrOverdueInstallments(7).size(), 6);
}

TEST(InstallmentRecordsTest, RowsReadNumbersWrittenAsTextAndRoundTrip)
{
    // Held until the test ends, because the due-today checks and the default creation time both
    // read the clock.
    ScopedClock pinned(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0))));
    Json row = Json::object();
    row["id"] = "inst-1";
    row["installment_no"] = "2";
    row["amount"] = "100.00";
    row["paid_amount"] = "99.996";
    row["due_date"] = "2026-03-10";
    const auto i = CustomerInstallmentEntity::fromMap(row);
    EXPECT_EQ(i.installmentNo, 2);
    // The row has no status, so this follows from the amounts: 99.996 rounds to 100.00.
    EXPECT_TRUE(i.isPaid()); // 10000 kuruş each
    // Due on the pinned day, but a paid installment no longer counts as due.
    EXPECT_FALSE(i.isDueToday());
    // 99.994 rounds down to 99.99 and leaves 0.01 open.
    row["paid_amount"] = 99.994;
    const auto open = CustomerInstallmentEntity::fromMap(row);
    EXPECT_FALSE(open.isPaid());
    EXPECT_DOUBLE_EQ(open.remainingAmount(), 0.01);
    EXPECT_TRUE(open.isDueToday());
    EXPECT_FALSE(open.isOverdue());
    EXPECT_EQ(open.status, QStringLiteral("pending"));
    // Compared with the entity's own map, not with the source row, which holds numbers as text and
    // lacks fields that get defaults.
    EXPECT_EQ(CustomerInstallmentEntity::fromMap(open.toMap()).toMap(), open.toMap());
    // An unreadable date yields no value instead of an error.
    row["due_date"] = "yarın";
    EXPECT_EQ(CustomerInstallmentEntity::fromMap(row).parsedDueDate(), std::nullopt);

    Json planRow = Json::object();
    planRow["total_amount"] = "500";
    planRow["down_payment"] = 600;
    const auto plan = CustomerInstallmentPlanEntity::fromMap(planRow);
    EXPECT_EQ(plan.installmentCount, 1);
    EXPECT_EQ(plan.status, QStringLiteral("active"));
    // 500 - 600 would be negative; the financed amount stops at zero.
    EXPECT_DOUBLE_EQ(plan.financedAmount(), 0);
    EXPECT_EQ(plan.createdAt, Clock::instance().now());
}

} // namespace
} // namespace korvane::test
