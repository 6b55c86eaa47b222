/*
 * Stores the same six customers through the legacy repository and the Core Next one, then puts the
 * same questions to both and compares the answers. Filtered lists and duplicate checks are also
 * held against literal results, so the two cannot pass by being wrong in the same way. Balances,
 * summaries, counts and the lookup map are compared only with each other.
 */
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "infrastructure/ledger/ledger_fixture.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The customer contract as the screens use it, asked of the legacy repository and of the Core
// Next one over the same customers: both must answer alike. Where they do not by design, they
// are left out: the legacy list sorts names the Turkish way and sums the debt from its ledger.
class CustomerContractTest : public LedgerDatabaseTest
{
protected:
    // A negative balance is debt and a positive one credit: c1, c5 and c4 owe 150, 75 and 40.5, c2
    // has 20 in its favour, and c3 and c6 stand at zero. All share one creation time, so it cannot
    // decide the order of a list.
    void SetUp() override
    {
        const struct
        {
            const char *id, *name, *phone;
            double balance;
        } people[] = {
            { "c1", "Şule Yılmaz", "0532 111 22 33", -150 },
            { "c2", "AHMET ÇELİK", "+90 533 444 55 66", 20 },
            { "c3", "ayşe öztürk", "5554443322", 0 },
            { "c4", "Mehmet Işık", "", -40.5 },
            { "c5", "İsmail Er", "0212 000 00 00", -75 },
            { "c6", "Ayşe Öztürk", "0555 444 33 22", 0 },
        };
        for (const auto &p : people) {
            CustomerEntity c;
            c.id = QString::fromUtf8(p.id);
            c.name = QString::fromUtf8(p.name);
            c.phone = QString::fromUtf8(p.phone);
            c.balance = p.balance;
            c.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
            legacy.create(c);
            coreNext.create(c);
        }
    }

    static QStringList ids(const QList<CustomerEntity> &list)
    {
        QStringList out;
        for (const CustomerEntity &c : list)
            out << c.id;
        return out;
    }

    // Declared before the database and the repository using it, so it is destroyed after them and
    // the directory outlives the open file.
    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    SqliteCustomerRepository legacy { gatewayRef };
    core_next::CoreNextCustomerRepository coreNext { coreDb };
};

TEST_F(CustomerContractTest, ListsAndFiguresAgree)
{
    // Names are found regardless of case and Turkish letters: sule finds Şule and ismail finds
    // İsmail. Phones are compared without spaces or the leading zero, so 0555 444 33 22 finds both
    // c6 and c3, stored as 5554443322. The percent sign is an ordinary character and finds nobody.
    // c3 and c6 differ only in the case of their names, which is enough to fix their order: c6
    // first ascending, c3 first descending.
    const struct
    {
        CustomerBalanceFilter filter;
        const char *query;
        CustomerSortOption sort;
        QStringList expected;
    } pages[] = {
        { CustomerBalanceFilter::debt, "", CustomerSortOption::highestDebt, { "c1", "c5", "c4" } },
        { CustomerBalanceFilter::credit, "", CustomerSortOption::nameAsc, { "c2" } },
        { CustomerBalanceFilter::clear, "", CustomerSortOption::nameDesc, { "c3", "c6" } },
        { CustomerBalanceFilter::all, "sule", CustomerSortOption::nameAsc, { "c1" } },
        { CustomerBalanceFilter::all, "AYŞE ÖZTÜRK", CustomerSortOption::nameAsc, { "c6", "c3" } },
        { CustomerBalanceFilter::all, "ismail", CustomerSortOption::nameAsc, { "c5" } },
        { CustomerBalanceFilter::all, "533 444", CustomerSortOption::nameAsc, { "c2" } },
        { CustomerBalanceFilter::all, "0532 111", CustomerSortOption::nameAsc, { "c1" } },
        { CustomerBalanceFilter::all, "0555 444 33 22", CustomerSortOption::nameAsc, { "c6", "c3" } },
        { CustomerBalanceFilter::all, "%", CustomerSortOption::nameAsc, {} },
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(std::string(p.query) + " " + std::to_string(int(p.filter)));
        const QString query = QString::fromUtf8(p.query);
        const QStringList fromLegacy = ids(legacy.findFiltered(p.filter, 50, 0, query, p.sort));
        EXPECT_EQ(ids(coreNext.findFiltered(p.filter, 50, 0, query, p.sort)), fromLegacy);
        EXPECT_EQ(fromLegacy, p.expected);
    }
    // Skips one customer and takes two. No ids are written out here, so this tests agreement on
    // paging, not a particular page.
    EXPECT_EQ(ids(coreNext.findFiltered(CustomerBalanceFilter::all, 2, 1, {}, CustomerSortOption::nameAsc)),
              ids(legacy.findFiltered(CustomerBalanceFilter::all, 2, 1, {}, CustomerSortOption::nameAsc)));
    EXPECT_EQ(ids(coreNext.getDebtors()), ids(legacy.getDebtors()));
    EXPECT_EQ(coreNext.count(), legacy.count());

    // Among all six customers three owe 150 + 75 + 40.5 = 265.5 together, one has 20 in credit and
    // two are clear.
    for (const char *query : { "", "0532" }) {
        SCOPED_TRACE(query);
        const CustomerBalanceSummary a = legacy.getBalanceSummary(QString::fromUtf8(query));
        const CustomerBalanceSummary b = coreNext.getBalanceSummary(QString::fromUtf8(query));
        EXPECT_DOUBLE_EQ(b.totalDebt, a.totalDebt);
        EXPECT_DOUBLE_EQ(b.totalCredit, a.totalCredit);
        EXPECT_EQ(b.debtorCount, a.debtorCount);
        EXPECT_EQ(b.creditCount, a.creditCount);
        EXPECT_EQ(b.clearCount, a.clearCount);
    }
    for (const char *id : { "c1", "c2", "c4", "none" }) {
        SCOPED_TRACE(id);
        EXPECT_DOUBLE_EQ(coreNext.getBalance(QString::fromUtf8(id)), legacy.getBalance(QString::fromUtf8(id)));
        EXPECT_EQ(coreNext.exists(QString::fromUtf8(id)), legacy.exists(QString::fromUtf8(id)));
    }
    EXPECT_EQ(coreNext.getLookupMap(), legacy.getLookupMap());
}

TEST_F(CustomerContractTest, DuplicatesAgree)
{
    // 0533 444 55 66, 905334445566 and the stored +90 533 444 55 66 count as one number. The same
    // number under another name is a phoneConflict; with the same name in any case it is an
    // exactMatch. Excluding c2 lets that customer be saved with its own details without clashing
    // with itself.
    const struct
    {
        std::optional<QString> exclude;
        const char *name, *phone;
        CustomerDuplicateStatus status;
        const char *id;
    } cases[] = {
        { std::nullopt, "Yeni", "", CustomerDuplicateStatus::none, nullptr },
        { std::nullopt, "Biri", "0533 444 55 66", CustomerDuplicateStatus::phoneConflict, "c2" },
        { std::nullopt, "ahmet çelik", "905334445566", CustomerDuplicateStatus::exactMatch, "c2" },
        { QStringLiteral("c2"), "AHMET ÇELİK", "05334445566", CustomerDuplicateStatus::none, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.phone);
        const CustomerDuplicateCheckResult a
                = legacy.checkDuplicates(c.exclude, QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
        const CustomerDuplicateCheckResult b
                = coreNext.checkDuplicates(c.exclude, QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(b.status, a.status);
        // With no match expected, both sides turn into an empty string, so a customer returned by
        // mistake fails as well.
        EXPECT_EQ(b.customer ? b.customer->id : QString(), QString::fromUtf8(c.id ? c.id : ""));
    }
}

} // namespace
} // namespace korvane::test
