/*
 * Checks the customer lists, their balance summary and the installment views against a SQLite test
 * store, then the start-up warm-up and the permanent deletion of a customer. Providers are read
 * through a container whose repository is a counting wrapper, so a test can tell a new query from
 * a kept result. Several checks compare the holders themselves: the same pointer means a provider
 * was not rebuilt, a different one means it was. Data is written first, then a provider is read,
 * and a change shows up only after something invalidates or replaces its holder.
 */
#include "providers/customers/customer_providers.h"

#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "infrastructure/repositories/customers/customer_fixture.h"
#include "infrastructure/repositories/sqlite_recovery_repository.h"
#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "providers/app/app_bootstrap.h"
#include "providers/customers/installment_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/settled_holder.h"
#include "support/signed_in_user.h"

namespace korvane::test {
namespace {

// The legacy repository with a count that can be made to fail and a tally of page reads.
class CountingRepository final : public ICustomerRepository
{
public:
    explicit CountingRepository(std::shared_ptr<ICustomerRepository> inner)
        : m_inner(std::move(inner))
    { }

    int pages = 0;
    int counts = 0;
    // While this is set, count() throws; the other operations still reach the wrapped repository.
    bool failCount = false;

    qint64 count() override
    {
        // The tally rises before the throw, so a failed attempt counts too. The start-up test
        // relies on this when it expects 2 after one good and one failed run.
        ++counts;
        if (failCount)
            throw StateError(QStringLiteral("disk okunamadı"));
        return m_inner->count();
    }
    qint64 create(const CustomerEntity &c) override { return m_inner->create(c); }
    qint64 update(const CustomerEntity &c) override { return m_inner->update(c); }
    bool exists(const QString &id) override { return m_inner->exists(id); }
    std::optional<CustomerEntity> findById(const QString &id) override
    {
        return m_inner->findById(id);
    }
    QList<CustomerEntity> findAll() override { return m_inner->findAll(); }
    QList<CustomerEntity> search(const QString &q) override { return m_inner->search(q); }
    QList<CustomerEntity> findFiltered(CustomerBalanceFilter f, int limit, int offset,
                                       const QString &q, CustomerSortOption s) override
    {
        // Only this paged query counts as a page read; findAll() and search() leave the tally
        // alone.
        ++pages;
        return m_inner->findFiltered(f, limit, offset, q, s);
    }
    CustomerBalanceSummary getBalanceSummary(const QString &q) override
    {
        return m_inner->getBalanceSummary(q);
    }
    QList<CustomerEntity> getDebtors() override { return m_inner->getDebtors(); }
    double getBalance(const QString &id) override { return m_inner->getBalance(id); }
    double getTotalDebt(const QString &id) override { return m_inner->getTotalDebt(id); }
    double getTotalPaid(const QString &id) override { return m_inner->getTotalPaid(id); }
    QHash<QString, QString> getLookupMap() override { return m_inner->getLookupMap(); }
    CustomerDuplicateCheckResult checkDuplicates(const std::optional<QString> &e,
                                                 const QString &n, const QString &p) override
    {
        return m_inner->checkDuplicates(e, n, p);
    }
    qint64 remove(const QString &id) override { return m_inner->remove(id); }

private:
    std::shared_ptr<ICustomerRepository> m_inner;
};

class CustomerProvidersTest : public CustomerStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the repository below is built over its database.
        CustomerStoreTest::SetUp();
        repository = std::make_shared<CountingRepository>(
                std::make_shared<SqliteCustomerRepository>(std::make_shared<DbGatewayImpl>(database)));
        // The container shares the repository object that the fixture holds, so a test can read
        // the tallies and switch failCount while providers are using it. A sync request only
        // raises a counter here.
        box = std::make_unique<Container>(std::vector {
                ownDatabase(),
                customerRepositoryProvider.overrideWithValue(repository),
                syncTriggerProvider.overrideWithValue(
                        std::make_shared<SyncTrigger>([this] { ++syncRequests; })),
                test::signedInAs(UserRole::cashier),
        });
    }

    void TearDown() override
    {
        // Holders kept by the container may still refer to the repository and the database, so the
        // container is released before both.
        box.reset();
        repository.reset();
        CustomerStoreTest::TearDown();
    }

    // Customers m<from>… up to m<to − 1>.
    void seed(int to, int from = 0)
    {
        // The whole batch goes into one transaction. A non-zero start lets a test top up an
        // earlier batch: seed(50, 49) adds m049 alone.
        gateway.transaction([&] {
            for (int i = from; i < to; ++i) {
                // Padding to three digits makes 7 into m007, so text order and number order agree
                // up to m999.
                const QString id = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
                // The qPrintable pointers refer to temporaries that end with this statement, so
                // they must be used within this call.
                addCustomer({ qPrintable(id), qPrintable(QStringLiteral("MÜŞTERİ ") + id) });
            }
        });
    }

    template<class Holder>
    std::shared_ptr<Holder> settled(const Provider<Holder> &p)
    {
        return test::settled(*box, p);
    }

    static qsizetype loaded(const CustomersController &c)
    {
        // A state without a value gives -1, which keeps it apart from a list that loaded and is
        // empty, 0.
        const auto *list = c.state().valueOrNull();
        return list ? list->size() : -1;
    }

    std::shared_ptr<CountingRepository> repository;
    std::unique_ptr<Container> box;
    int syncRequests = 0;
};

TEST_F(CustomerProvidersTest, ListsPageFiftyAtATimeUntilAShortPage)
{
    // A full page cannot tell whether it was the last. With 50 customers the first page is full,
    // so a second read is needed that adds nothing, giving 50, 50; with 49 the short first page
    // already ends the list.
    const struct
    {
        int customers;
        std::vector<qsizetype> pages; // items loaded after each page
    } cases[] = {
        { 49, { 49 } },
        { 50, { 50, 50 } },
        { 51, { 50, 51 } },
        { 100, { 50, 100, 100 } },
        { 101, { 50, 100, 101 } },
    };
    // The store is not emptied between cases, so each one adds only the difference. The customer
    // counts must therefore rise from case to case.
    int seeded = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customers);
        seed(c.customers, seeded);
        seeded = c.customers;
        // Without this the kept list of the previous case would be returned, already paged to its
        // end and lacking the new customers.
        box->invalidate(customersControllerProvider);
        auto list = settled(customersControllerProvider);
        std::vector<qsizetype> pages { loaded(*list) };
        while (list->hasMoreData()) {
            awaitTask(list->loadNextPage());
            pages.push_back(loaded(*list));
        }
        EXPECT_EQ(pages, c.pages);
        // The loading flag is a provider of its own, so it is checked apart from the list: it has
        // to be down again once paging ends.
        EXPECT_FALSE(box->read(customerLoadingMoreProvider)->state());
        // A further call past the end reads nothing.
        const int before = repository->pages;
        awaitTask(list->loadNextPage());
        EXPECT_EQ(repository->pages, before);
    }
}

TEST_F(CustomerProvidersTest, EachListKeepsItsOwnSearchTextAndOrder)
{
    seed(3);
    addCustomer({ "ayse", "AYŞE" });
    // This makes her the only customer with a debt, which the summary and the highest-debt order
    // below depend on.
    debt("t1", "ayse", 10, at(1));
    auto screen = settled(customersControllerProvider);
    auto sales = settled(salesCustomersControllerProvider);
    auto summary = box->read(customerBalanceSummaryProvider);
    ASSERT_EQ(loaded(*screen), 4);

    box->read(salesCustomerSearchQueryProvider)->setState(QStringLiteral("ayse"));
    auto salesAfter = settled(salesCustomersControllerProvider);
    // A changed search text yields a new holder, while the old one stays valid for as long as the
    // test keeps its pointer.
    EXPECT_NE(salesAfter, sales);
    EXPECT_EQ(loaded(*salesAfter), 1);
    // The same pointers as before show that the sales search rebuilt neither the screen's list nor
    // its summary.
    EXPECT_EQ(box->read(customersControllerProvider), screen);
    EXPECT_EQ(box->read(customerBalanceSummaryProvider), summary);
    EXPECT_EQ(loaded(*settled(ordersCustomersControllerProvider)), 4);
    EXPECT_EQ(loaded(*settled(collectionCustomersControllerProvider)), 4);

    // The screen's own text narrows its list and its summary; its sort starts a new list.
    box->read(customerSearchQueryProvider)->setState(QStringLiteral("müşteri"));
    EXPECT_EQ(loaded(*settled(customersControllerProvider)), 3);
    // The text leaves out the only debtor, so the count drops to 0 although her debt is still
    // stored.
    EXPECT_EQ(box->read(customerBalanceSummaryProvider)->valueOrNull()->debtorCount, 0);
    // The text is cleared before sorting; otherwise she would still be filtered out and could not
    // come first.
    box->read(customerSearchQueryProvider)->setState(QString());
    box->read(customerSortOptionProvider)->setState(CustomerSortOption::highestDebt);
    const auto sorted = settled(customersControllerProvider);
    EXPECT_EQ(sorted->state().valueOrNull()->first().id, QStringLiteral("ayse"));

    // A scanned code that is no product: by id, else the first the text search finds.
    EXPECT_EQ(sorted->findByIdOrSearch(QStringLiteral("m001"))->id, QStringLiteral("m001"));
    EXPECT_EQ(sorted->findByIdOrSearch(QStringLiteral("AYSE"))->id, QStringLiteral("ayse"));
    EXPECT_EQ(sorted->findByIdOrSearch(QStringLiteral("yok")), std::nullopt);
}

TEST_F(CustomerProvidersTest, InstallmentOperationsRefreshEveryViewOfTheAccount)
{
    addCustomer({ "c1", "AYŞE" });
    auto notifier = box->read(installmentsControllerProvider);
    // The plan has two installments for a total of 200, so paying 100 below settles the first one.
    const auto plan = notifier->createPlan(QStringLiteral("c1"), {}, QStringLiteral("cash"),
                                           clock->now(), 2, 0, 200);
    EXPECT_EQ(syncRequests, 1);
    const QString first = notifier->getInstallmentsForPlan(plan.id).first().id;

    // Converting to shared_ptr<void> lets holders of different types sit in one vector and be
    // compared by address. The vector also keeps the old holders alive, so a rebuilt one cannot
    // reuse an old address and look unchanged.
    const auto snapshot = [&] {
        return std::vector<std::shared_ptr<void>> {
            box->read(customerInstallmentPlansProvider(QStringLiteral("c1"))),
            box->read(customerInstallmentsProvider(QStringLiteral("c1"))),
            box->read(dueInstallmentsSummaryProvider),
            box->read(upcomingInstallmentsProvider),
            box->read(customerTransactionsProvider(QStringLiteral("c1"))),
            box->read(customerBalanceDetailsProvider(QStringLiteral("c1"))),
            box->read(customerDetailProvider(QStringLiteral("c1"))),
            box->read(customersControllerProvider),
            box->read(customerBalanceSummaryProvider),
        };
    };
    // The same provider under another customer id. It has to survive the payment, which shows that
    // the refresh is limited to the account concerned.
    const auto other = box->read(customerInstallmentsProvider(QStringLiteral("c2")));
    const auto before = snapshot();

    // A refused payment changes no view and leaves the error.
    EXPECT_THROW(notifier->payInstallment(QStringLiteral("c1"), first, {},
                                          QStringLiteral("cash"), 0),
                 ArgumentError);
    EXPECT_TRUE(notifier->state().hasError());
    // Vectors of pointers are equal only if every view still has its old holder.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(syncRequests, 1);

    notifier->payInstallment(QStringLiteral("c1"), first, {}, QStringLiteral("cash"), 100);
    // A successful operation also clears the error that the refused one left in the state.
    EXPECT_FALSE(notifier->state().hasError());
    const auto after = snapshot();
    // Views are compared one by one, so a failure names the index of the view that was missed, in
    // the order of the snapshot.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "view " << i << " was not read again";
    EXPECT_EQ(box->read(customerInstallmentsProvider(QStringLiteral("c2"))), other);
    // One request for the plan and one for the payment; the refused attempt added none.
    EXPECT_EQ(syncRequests, 2);
    // The balance is negative because the payment of 100 is booked while the plan itself adds no
    // debt to the account.
    EXPECT_DOUBLE_EQ(box->read(customerBalanceDetailsProvider(QStringLiteral("c1")))
                             ->valueOrNull()
                             ->value(QStringLiteral("balance")),
                     -100);

    // The plan receipt goes to the print queue with the plan's installments.
    const PrintJobRecord job = awaitTask(
            notifier->printPlanReceiptForPlanId(CustomerEntity { .id = "c1", .name = "AYŞE" }, plan));
    // The queue only knows this job as a receipt; what sort of receipt it is stands in the
    // payload's document kind.
    EXPECT_EQ(job.kind, PrintDocumentKind::receipt);
    const Json payload = *json::parse(job.payloadJson.toStdString());
    EXPECT_EQ(payload["document"]["kind"], "installment_plan");
    EXPECT_EQ(payload["document"]["customerName"], "AYŞE");
    EXPECT_EQ(payload["document"]["installments"].size(), 2u);
}

TEST_F(CustomerProvidersTest, StartUpWarmsTheCustomerRepositoryAndNotesItsFailure)
{
    // Only the customer warm-up of the program's own steps; the others answer at once.
    const auto customerSteps = [&] {
        // Starting from the program's own services ties the test to the real registration of the
        // customer warm-up, not to a copy of it.
        StartupDiagnostics::Services s = AppBootstrap::diagnosticsServices(*box);
        std::erase_if(s.warmUps, [](const auto &w) { return w.name != u"customers"; });
        // If the warm-up were renamed or dropped, nothing would be left to run; this reports that
        // directly.
        EXPECT_EQ(s.warmUps.size(), 1u);
        // The co_return makes each of these lambdas a coroutine that finishes without waiting.
        // They capture nothing, so a task never depends on its lambda still existing.
        s.runIntegrityDiagnostics = []() -> QCoro::Task<IntegrityReport> {
            co_return IntegrityReport { true, true, {} };
        };
        s.rollbackState = [] { return std::optional<QString>(); };
        s.checkForCrashOnStartup = []() -> QCoro::Task<bool> { co_return false; };
        s.recoverInterruptedSyncJobs = []() -> QCoro::Task<int> { co_return 0; };
        s.fetchRemoteConfig = []() -> QCoro::Task<> { co_return; };
        return s;
    };
    ManualTimerSource timers;
    {
        const StartupDiagnosticsResult ok = awaitTask(
                StartupDiagnostics::run(StartupDiagnostics::standardSteps(customerSteps(), timers)));
        EXPECT_TRUE(ok.passed);
        // The warm-up consists of a single count(), so one run raises the tally by one.
        EXPECT_EQ(repository->counts, 1);
    }
    // Capturing starts only after the good run, just before the failure whose warning is looked
    // for.
    CapturedLog log;
    repository->failCount = true;
    const StartupDiagnosticsResult noted = awaitTask(
            StartupDiagnostics::run(StartupDiagnostics::standardSteps(customerSteps(), timers)));
    // A failed warm-up is logged and start-up still passes, because the customer list can be read
    // later without it.
    EXPECT_TRUE(noted.passed);
    EXPECT_EQ(repository->counts, 2);
    EXPECT_FALSE(CapturedLog::startingWith(QStringLiteral("Customer pre-warm warning at startup: "))
                         .isEmpty())
            << CapturedLog::lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CustomerProvidersTest, PurgingACustomerWithHistorySaysWhyInTurkish)
{
    addCustomer({ "used", "KULLANILMIŞ" });
    addCustomer({ "bare", "BOŞ" });
    debt("t1", "used", 10, at(1));
    // Both rows are marked deleted by direct SQL, so the purge is tested without going through the
    // repository's own remove().
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET is_deleted = 1, is_active = 0"
                                     " WHERE id IN ('used', 'bare')"));
    SqliteRecoveryRepository recovery(std::make_shared<DbGatewayImpl>(database));
    try {
        recovery.purge(IRecoveryRepository::kCustomer, QStringLiteral("used"),
                       PurgeConfirmation::confirmed);
        // Reached only if the purge returned normally. The failure does not end the test, so the
        // second purge is still checked.
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Bu müşterinin satış veya cari hesap hareketleri "
                                              "var; müşteri kalıcı olarak silinemez."));
    }
    EXPECT_TRUE(recovery.purge(IRecoveryRepository::kCustomer, QStringLiteral("bare"),
                               PurgeConfirmation::confirmed));
    // Of the two customers only the one without history is gone; the refused purge left its row in
    // place.
    EXPECT_EQ(writtenCustomers(), 1);
}

} // namespace
} // namespace korvane::test
