/*
 * Runs the operational and the catalogue reset through the sync service and checks the local
 * tables, the pull cursor and the image folder afterwards. A reset first needs a database it may
 * write to, then asks the server, and clears local data only once the answer holds a usable
 * revision. That revision becomes the new cursor, so the next pull starts after the reset. When
 * any step fails, the outbox, the cursor and the images must be as they were.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"

#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/sync_v4/sync_resets.h"

#include <QUrlQuery>

namespace korvane::test {
namespace {

class SyncResetsTest : public SyncCycleTest
{
protected:
    // Leaves two outbox rows and the cursor at 3, the figures the failing cases compare against to
    // show that nothing moved.
    void seedLocalData()
    {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        gateway.insert(QStringLiteral("products"), syncTestProduct("p1"));
        enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
        enqueue(QStringLiteral("product"), QStringLiteral("p1"));
        SyncOutboxV4::storeGlobalCursor(gateway, 3);
    }

    void resetScript(const char *path, Json body)
    {
        Json args = Json::object();
        args["path"] = path;
        args["body"] = std::move(body);
        control("script", args);
    }

    // Adds up both paths, so a single zero shows that neither kind of reset reached the server.
    std::size_t resetRequests()
    {
        return received("/api/v4/sync/operational-reset").size()
                + received("/api/v4/sync/catalog-reset").size();
    }
};

TEST_F(SyncResetsTest, AnOperationalResetClearsTheDataAndPullsAfterItsRevision)
{
    seedLocalData();
    // This change takes the revision just before the reset's own, hence before + 1 below. It must
    // not come back with the next pull.
    const qint64 before = inject("customer", QStringLiteral("old"));

    const qint64 revision = awaitTask(service().resetOperationalData());

    EXPECT_EQ(revision, before + 1);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
    EXPECT_EQ(count(QStringLiteral("sync_conflicts_v4")), 0);
    EXPECT_EQ(writtenCustomers(), 0);
    EXPECT_EQ(count(QStringLiteral("products")), 0);
    EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), revision);
    EXPECT_FALSE(QDir(imagesFolder()).exists());

    cycle();
    // The cursor sent is the reset's revision, which lies past the injected "old" customer.
    const auto pulls = received("/api/v4/sync/pull");
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(QUrlQuery(pulls[0]["query"].get<QString>()).queryItemValue(QStringLiteral("cursor")),
              QString::number(revision));
}

TEST_F(SyncResetsTest, ACatalogueResetKeepsTheProductsInactiveAndResetsTheSource)
{
    seedLocalData();
    const qint64 revision = awaitTask(service().resetProductCatalog());
    const Json product = gateway.rawQuery(QStringLiteral(
            "SELECT is_active, is_deleted, is_synced FROM products WHERE id = 'p1'")).at(0);
    // The product row survives, hidden and marked deleted. Being marked synced keeps the deletion
    // from looking like a local change still to be sent.
    EXPECT_EQ(product, *json::parse(R"({"is_active":0,"is_deleted":1,"is_synced":1})"));
    EXPECT_EQ(writtenCustomers(), 1);
    EXPECT_EQ(outbox().size(), 1u); // the customer's row stays
    EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), revision);
    EXPECT_EQ(catalogSourceResets, 1);
    EXPECT_FALSE(QDir(imagesFolder()).exists());
}

TEST_F(SyncResetsTest, AnAnswerWithoutAUsableRevisionChangesNothingLocally)
{
    struct RevisionCase
    {
        const char *path;
        const char *body;
        const char *message;
        bool operational;
    };
    // The revision is missing, zero, or a string instead of a number. The error message names the
    // reset that was asked for.
    const RevisionCase cases[] = {
        { "/api/v4/sync/operational-reset", R"({"scope":"operational"})",
          "invalid_operational_reset_revision", true },
        { "/api/v4/sync/operational-reset", R"({"reset_revision":0})",
          "invalid_operational_reset_revision", true },
        { "/api/v4/sync/catalog-reset", R"({"reset_revision":"0"})",
          "invalid_catalog_reset_revision", false },
    };
    // Seeded once for all cases: each must leave the data untouched, so the next one starts from
    // the same state.
    seedLocalData();
    for (const RevisionCase &c : cases) {
        resetScript(c.path, *json::parse(c.body));
        try {
            awaitTask(c.operational ? service().resetOperationalData()
                                    : service().resetProductCatalog());
            ADD_FAILURE() << c.body;
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
        EXPECT_EQ(outbox().size(), 2u) << c.body;
        EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), 3) << c.body;
        EXPECT_TRUE(QDir(imagesFolder()).exists()) << c.body;
    }
    EXPECT_EQ(catalogSourceResets, 0);
}

TEST_F(SyncResetsTest, ResetsAreRefusedInTurkishBeforeTheServerIsAskedWhileTheFileMayNotBeWritten)
{
    seedLocalData();
    installLock(R"({"phase":"locked"})");
    for (const bool operational : { true, false }) {
        try {
            awaitTask(operational ? service().resetOperationalData()
                                  : service().resetProductCatalog());
            ADD_FAILURE() << "not refused";
        } catch (const SyncResetRefused &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Merkezi kesim kilidi devrede. Veritabanına yazma engellendi."));
        }
    }
    // The cycle itself is refused the same way.
    EXPECT_THROW(cycle(), CutoffMaintenanceActiveException);
    // The lock has to go first, or it would refuse the reset before the wait for the backup is
    // reached.
    database.setCutoffLock(nullptr);

    // A backup holding the file is waited for in steps of 50 ms, 600 of them.
    database.setBackupWriteFlag(true);
    // The task runs up to its first wait as soon as it is created, so the fake timers can drive it
    // before it is awaited.
    QCoro::Task<qint64> waiting = service().resetOperationalData();
    // 50 * 600 - 50 is 29,950 ms: one step is left and its timer is still pending. The last 50 ms
    // complete 30 seconds and the reset gives up.
    timers.advanceMs(50 * 600 - 50);
    EXPECT_EQ(timers.pendingCount(), 1);
    timers.advanceMs(50);
    try {
        awaitTask(std::move(waiting));
        ADD_FAILURE() << "not refused";
    } catch (const SyncResetRefused &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Yedekleme sürdüğü için veriler şimdi sıfırlanamaz. Yedekleme "
                                 "bitince tekrar deneyin."));
    }
    // Checked before the delayed reset below, which does reach the server. Up to here the lock and
    // the backup have refused three resets without a request.
    EXPECT_EQ(resetRequests(), 0u);
    EXPECT_EQ(outbox().size(), 2u);

    // A backup that ends in time only delays the reset.
    QCoro::Task<qint64> delayed = service().resetOperationalData();
    // Ten steps pass with the backup still running. The flag is then cleared, and the step at 550
    // ms finds the file free.
    timers.advanceMs(500);
    database.setBackupWriteFlag(false);
    timers.advanceMs(50);
    EXPECT_GE(awaitTask(std::move(delayed)), 1);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
}

} // namespace
} // namespace korvane::test
