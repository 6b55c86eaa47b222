/*
 * Books the same ten movements for two customers in the legacy ledger and in the Core Next one,
 * then compares what each reads back. Customers are created first on both sides, because booking a
 * movement also changes the customer's balance. The tests cover listing by customer and by
 * reference, the resulting balances, the duplicate check by reference and type, and the revision
 * of an order's sale.
 */
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "infrastructure/ledger/ledger_fixture.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The customer ledger as the services use it, asked of the legacy repository and of the Core Next
// one after the same movements: both must answer alike. Left out where they differ by design: a
// second create with the same id (Core Next ignores it, the legacy table refuses it), movements
// without a customer (Core Next books them on its walk-in customer), the metadata, the device id
// and the payment method, and a collection booked with paid 0 (Core Next reads the total back).
class LedgerContractTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        for (const char *id : { "c1", "c2" }) {
            CustomerEntity c;
            c.id = QString::fromUtf8(id);
            c.name = QStringLiteral("Müşteri ") + c.id;
            c.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
            legacyCustomers.create(c);
            coreCustomers.create(c);
        }
        // Sales and manual_debt lower the balance by their debt; collection and payment raise it
        // by what was paid. The cancellation t7 gives back its debt of 30. A refund gives back the
        // part not paid out: t8 raises c2 by 15 - 0 = 15, while t9 was paid out in full and leaves
        // c1 as it was.
        const struct
        {
            const char *id, *type, *customer;
            double amount, paid, debt;
            const char *reference;
        } moves[] = {
            { "t1", "sale", "c1", 100, 40, 60, "s1" },
            { "t2", "sale", "c1", 80, 80, 0, "s2" },
            { "t3", "sale", "c2", 50, 0, 50, "s3" },
            { "t4", "manual_debt", "c1", 30, 0, 30, nullptr },
            { "t5", "collection", "c1", 25, 25, 0, nullptr },
            { "t6", "payment", "c2", 10, 10, 0, nullptr },
            { "t7", "cancellation", "c1", 50, 20, 30, "o1" },
            { "t8", "refund", "c2", 15, 0, 0, "s3" },
            { "t9", "refund", "c1", 12, 12, 0, "s2" },
            { "t10", "sale", "c2", 200, 50, 150, "ord-1" },
        };
        // Each movement is one minute later than the one before, from 10:00 to 10:09, so newest
        // first has only one possible order.
        int minute = 0;
        for (const auto &m : moves) {
            FinancialTransactionEntity t;
            t.id = QString::fromUtf8(m.id);
            t.type = QString::fromUtf8(m.type);
            t.customerId = QString::fromUtf8(m.customer);
            t.amount = m.amount;
            t.paidAmount = m.paid;
            t.debtAmount = m.debt;
            t.createdAt = QDateTime(QDate(2026, 12, 2), QTime(10, minute++));
            if (m.reference)
                t.referenceId = QString::fromUtf8(m.reference);
            ledger.create(t);
            coreNext.create(t);
        }
    }

    // What both implementations promise of a listed row.
    static QStringList rows(const QList<FinancialTransactionEntity> &list)
    {
        // The first arg call fills three places in one pass, so a percent sign inside an id or
        // type is not taken for a placeholder. A missing reference is shown as a dash.
        QStringList out;
        for (const FinancialTransactionEntity &t : list)
            out << QStringLiteral("%1 %2 %3 %4/%5/%6 %7 %8")
                            .arg(t.id, t.type, t.customerId)
                            .arg(t.amount)
                            .arg(t.paidAmount)
                            .arg(t.debtAmount)
                            .arg(t.referenceId.value_or(QStringLiteral("-")))
                            .arg(t.createdAt.toMSecsSinceEpoch());
        return out;
    }

    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    SqliteCustomerRepository legacyCustomers { gatewayRef };
    core_next::CoreNextCustomerRepository coreCustomers { coreDb };
    core_next::CoreNextFinancialTransactionRepository coreNext { coreDb };
};

TEST_F(LedgerContractTest, MovementsReadBackAndMoveBalancesAlike)
{
    // c1 has t1, t2, t4, t5, t7 and t9. The legacy list is checked for size and for both ends
    // before it serves as the yardstick for Core Next.
    const QStringList c1 = rows(ledger.getByCustomerId(QStringLiteral("c1")));
    ASSERT_EQ(c1.size(), 6);
    EXPECT_TRUE(c1.first().startsWith(u"t9 refund c1 12/12/0 s2")) << c1.first().toStdString();
    EXPECT_TRUE(c1.last().startsWith(u"t1 sale c1 100/40/60 s1")) << c1.last().toStdString();
    EXPECT_EQ(rows(coreNext.getByCustomerId(QStringLiteral("c1"))), c1);
    // Core Next has to ignore the spaces around the id and give the same rows as for plain c2.
    EXPECT_EQ(rows(coreNext.getByCustomerId(QStringLiteral(" c2 "))),
              rows(ledger.getByCustomerId(QStringLiteral("c2"))));
    // No customer id means no rows, not the movements of everybody.
    EXPECT_TRUE(coreNext.getByCustomerId(QString()).isEmpty());
    EXPECT_EQ(coreNext.count(), ledger.count());

    // c1: -60 - 30 + 25 + 30 = -35; c2: -50 + 10 + 15 - 150 = -175.
    EXPECT_DOUBLE_EQ(legacyCustomers.getBalance(QStringLiteral("c1")), -35);
    EXPECT_DOUBLE_EQ(legacyCustomers.getBalance(QStringLiteral("c2")), -175);
    for (const char *id : { "c1", "c2" })
        EXPECT_DOUBLE_EQ(coreCustomers.getBalance(QString::fromUtf8(id)),
                         legacyCustomers.getBalance(QString::fromUtf8(id)))
                << id;

    // s2 and s3 each belong to a sale and a later refund, so these lookups return two rows and
    // compare their order too.
    for (const char *reference : { "s1", "s2", "s3", "o1", "none", "" }) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(rows(coreNext.getByReferenceId(QString::fromUtf8(reference))),
                  rows(ledger.getByReferenceId(QString::fromUtf8(reference))));
    }
}

TEST_F(LedgerContractTest, DuplicateChecksAgree)
{
    // The payment service asks with the legacy type before it books a sale or a refund, so a
    // wrong "no" books the same debt twice.
    const struct
    {
        // Reference and type must match together: s3 has a sale and a refund, so both exist, while
        // s1 has only a sale and o1 only a cancellation.
        const char *reference, *type;
        bool exists;
    } cases[] = {
        { "s1", "sale", true },          { "s2", "sale", true },
        { "s3", "sale", true },          { "s3", "refund", true },
        { "s2", "refund", true },        { "s1", "refund", false },
        { "o1", "cancellation", true },  { "o1", "sale", false },
        { "none", "sale", false },       { "", "sale", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " " + c.type);
        const QString reference = QString::fromUtf8(c.reference);
        const QString type = QString::fromUtf8(c.type);
        EXPECT_EQ(ledger.existsByReferenceId(reference, type), c.exists);
        EXPECT_EQ(coreNext.existsByReferenceId(reference, type), c.exists);
    }
}

// t10 was booked as 200 with 50 paid and 150 owed; the revision makes it 100 paid and 100 owed.
// Afterwards the reference must list a single sale with the new figures, and the balance must move
// by the difference, not by a second full debt.
TEST_F(LedgerContractTest, OrderRevisionAnswersTheCurrentFigures)
{
    EXPECT_EQ(ledger.updateOrderSaleTransaction(QStringLiteral("c2"), QStringLiteral("ord-1"), 200,
                                                100, 100),
              1);
    EXPECT_EQ(coreNext.updateOrderSaleTransaction(QStringLiteral("c2"), QStringLiteral("ord-1"),
                                                  200, 100, 100),
              1);
    // The list type is spelled out because the two pointers have different types and could not be
    // deduced as one.
    for (IFinancialTransactionRepository *repo :
         std::initializer_list<IFinancialTransactionRepository *> { &ledger, &coreNext }) {
        const QList<FinancialTransactionEntity> current
                = repo->getByReferenceId(QStringLiteral("ord-1"));
        ASSERT_EQ(current.size(), 1);
        EXPECT_EQ(current.front().type, u"sale");
        EXPECT_DOUBLE_EQ(current.front().amount, 200);
        EXPECT_DOUBLE_EQ(current.front().paidAmount, 100);
        EXPECT_DOUBLE_EQ(current.front().debtAmount, 100);
        EXPECT_TRUE(repo->existsByReferenceId(QStringLiteral("ord-1"), QStringLiteral("sale")));
        // An order that was never booked must report 0 changed rows.
        EXPECT_EQ(repo->updateOrderSaleTransaction(QStringLiteral("c2"), QStringLiteral("ord-x"), 1,
                                                   1, 0),
                  0);
    }
    // -175 + 150 - 100
    EXPECT_DOUBLE_EQ(legacyCustomers.getBalance(QStringLiteral("c2")), -125);
    EXPECT_DOUBLE_EQ(coreCustomers.getBalance(QStringLiteral("c2")), -125);
    // Equal counts show that neither side gained a movement the other lacks, from the revision or
    // from the unknown order.
    EXPECT_EQ(coreNext.count(), ledger.count());
}

} // namespace
} // namespace korvane::test
