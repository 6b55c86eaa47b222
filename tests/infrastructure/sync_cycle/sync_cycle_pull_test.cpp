/*
 * Checks the receiving half of a cycle: where the pull starts, when it asks for another page, what
 * it counts, and what a pulled reset does to local files. Changes reach the service either as real
 * entries in the server's log, through inject(), or as scripted answers built by page(). The
 * stored global cursor decides the path: with none the cycle bootstraps first, so many tests store
 * one beforehand to go straight to the pull. The cursors the server received are then compared
 * with the expected sequence.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"

#include "infrastructure/catalog/product_image_peer_service.h"

#include <QFile>
#include <QUrlQuery>

namespace korvane::test {
namespace {

class SyncCyclePullTest : public SyncCycleTest
{
protected:
    // The `cursor` of every pull request the double received.
    std::vector<qint64> pulledCursors()
    {
        std::vector<qint64> cursors;
        for (const Json &request : received("/api/v4/sync/pull")) {
            // The server reports the raw query string, so the cursor is parsed out of it.
            const QUrlQuery query(request["query"].get<QString>());
            cursors.push_back(query.queryItemValue(QStringLiteral("cursor")).toLongLong());
        }
        return cursors;
    }

    // A pull page of `size` customer changes after `from`, answering `nextCursor`.
    Json page(int size, qint64 from, qint64 nextCursor)
    {
        // Revisions run from `from` + 1 to `from` + `size`: page(200, 10, 210) holds 11 to 210.
        // `nextCursor` is independent of them, so a page can claim that nothing moved.
        Json changes = Json::array();
        for (int i = 1; i <= size; ++i) {
            Json change = Json::object();
            change["revision"] = from + i;
            change["mutation_id"] = QStringLiteral("m-%1").arg(from + i);
            change["entity_type"] = "customer";
            change["entity_id"] = QStringLiteral("c-%1").arg(from + i);
            change["operation"] = "UPSERT";
            change["payload"] = Json::object();
            changes.push_back(change);
        }
        return Json { { "changes", changes }, { "next_cursor", nextCursor } };
    }

    void pullScript(Json body)
    {
        Json args = Json::object();
        args["path"] = "/api/v4/sync/pull";
        args["body"] = std::move(body);
        control("script", args);
    }

    // The picture folder must already exist, since opening a file does not create its directory.
    void placeImage()
    {
        QFile file(QDir(imagesFolder()).filePath(QStringLiteral("old.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
};

TEST_F(SyncCyclePullTest, WithoutACursorTheCycleBootstrapsAndPullsFromTheBootstrapCursor)
{
    inject("customer", QStringLiteral("c1"));
    const qint64 head = inject("product", QStringLiteral("p1"));

    const SyncV4Result result = cycle();

    // The pull starts at head, behind both injected changes, so the two counted in result.pulled
    // were delivered by the bootstrap.
    EXPECT_EQ(received("/api/v4/sync/bootstrap").size(), 1u);
    EXPECT_EQ(pulledCursors(), std::vector<qint64> { head });
    EXPECT_EQ(result.pulled, 2);
    EXPECT_TRUE(result.changedEntityTypes.contains(QStringLiteral("customer")));
    EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), head);

    // With the cursor stored, the next cycle only pulls.
    const qint64 later = inject("customer", QStringLiteral("c2"));
    EXPECT_EQ(cycle().pulled, 1);
    EXPECT_EQ(received("/api/v4/sync/bootstrap").size(), 1u);
    EXPECT_EQ(pulledCursors(), (std::vector<qint64> { head, head }));
    EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), later);
}

TEST_F(SyncCyclePullTest, AFullPageAsksForMoreOnlyWhenTheCursorMoved)
{
    // A stored cursor keeps the bootstrap out. The first page is full and moves the cursor from 10
    // to 210, so a second request follows; the second page is full too but stays at 210, which
    // ends the loop after 200 + 200 changes.
    SyncOutboxV4::storeGlobalCursor(gateway, 10);
    pullScript(page(200, 10, 210));
    pullScript(page(200, 210, 210)); // full, but the cursor did not move
    const SyncV4Result result = cycle();
    EXPECT_EQ(pulledCursors(), (std::vector<qint64> { 10, 210 }));
    EXPECT_EQ(result.pulled, 400);

    control("reset");
    for (int i = 0; i < 250; ++i)
        inject("customer", QStringLiteral("r%1").arg(i));
    // A stored 0 counts as a cursor, so no bootstrap takes place. The first page brings 200 of the
    // 250 changes and the second the remaining 50; being short, it ends the loop.
    SyncOutboxV4::storeGlobalCursor(gateway, 0);
    EXPECT_EQ(cycle().pulled, 250);
    EXPECT_EQ(pulledCursors(), (std::vector<qint64> { 0, 200 }));
}

TEST_F(SyncCyclePullTest, RepeatedDeliveriesAreCountedAsReceivedAndTheLoopStillEnds)
{
    for (int i = 0; i < 5; ++i)
        inject("customer", QStringLiteral("c%1").arg(i));
    SyncOutboxV4::storeGlobalCursor(gateway, 3);
    control("sync/options", *json::parse(R"({"duplicate_deliveries":2})"));
    const SyncV4Result result = cycle();
    EXPECT_EQ(pulledCursors(), std::vector<qint64> { 3 });
    EXPECT_EQ(result.pulled, 4); // revisions 2 and 3 again, then 4 and 5
}

TEST_F(SyncCyclePullTest, APulledResetClearsThePicturesAndACatalogueResetAlsoTheSource)
{
    struct ResetCase
    {
        const char *scope;
        int sourceResets;
    };
    for (const ResetCase c : { ResetCase { "operational", 0 }, ResetCase { "catalog", 1 } }) {
        catalogSourceResets = 0;
        placeImage();
        SyncOutboxV4::storeGlobalCursor(gateway, 0);
        control("reset", *json::parse(R"({"data":false})"));
        Json payload = Json::object();
        payload["scope"] = c.scope;
        // The argument is evaluated first: the cursor lands on the revision of this customer
        // change, so the reset injected next is what the pull finds after it.
        SyncOutboxV4::storeGlobalCursor(gateway, inject("customer", QStringLiteral("before")));
        inject("system_reset", QString::fromLatin1(c.scope), payload);

        cycle();

        EXPECT_FALSE(QDir(imagesFolder()).exists()) << c.scope;
        EXPECT_EQ(catalogSourceResets, c.sourceResets) << c.scope;
        // The reset removed the folder, and placeImage() needs it again in the next round.
        QDir(support.path()).mkpath(QStringLiteral("product_images"));
    }
}

TEST_F(SyncCyclePullTest, APulledResetWaitsForRowsNotYetAcceptedToBePushed)
{
    SyncOutboxV4::storeGlobalCursor(gateway, 0);
    enqueue(QStringLiteral("customer"), QStringLiteral("kept"));
    // The first push leaves the row out, so it is still waiting when the reset arrives.
    Json omit = Json::object();
    omit["action"] = "omit";
    omit["entity_id"] = "kept";
    control("sync/rule", omit);
    Json payload = Json::object();
    payload["scope"] = "operational";
    inject("system_reset", QStringLiteral("operational"), payload);

    const SyncV4Result result = cycle();

    // One push leaves the row unanswered and another, in the same cycle, gets it accepted. The
    // reset is thus not allowed to drop a local row the server has yet to take.
    EXPECT_EQ(received("/api/v4/sync/push").size(), 2u);
    EXPECT_EQ(result.synced, 1);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
}

TEST_F(SyncCyclePullTest, TheCycleStartsPictureSharingForTheSignedInCompany)
{
    ProductImagePeerOptions options;
    options.bindAddress = QHostAddress::LocalHost;
    // Port 0 lets the system choose a free port, so a non-zero httpPort() afterwards shows that
    // the cycle started the service.
    options.httpPort = 0;
    options.discoveryPort = 0;
    options.announceAddress = QHostAddress::LocalHost;
    options.peerWaitMs = 50;
    options.imagesFolder = imagesFolder();
    ProductImagePeerService peers(options);
    SyncV4Options cycleOptions;
    cycleOptions.preferences = &prefs;
    cycleOptions.companyId = [this] { return companyId; };
    cycleOptions.supportDirectory = support.path();
    // Declared after peers and so destroyed before it, as it holds a pointer to it.
    SyncV4Service withPeers(api, database, &peers, {}, cycleOptions);

    EXPECT_TRUE(awaitTask(withPeers.sync(), 20000).success());
    EXPECT_FALSE(peers.scope().isEmpty()); // taken from the company id
    EXPECT_NE(peers.httpPort(), 0);
}

TEST_F(SyncCyclePullTest, AFailedPullFailsTheCycleAfterThePush)
{
    SyncOutboxV4::storeGlobalCursor(gateway, 0);
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    Json args = *json::parse(R"({"path":"/api/v4/sync/pull","status":502})");
    control("script", args);
    // The push comes before the pull, so its accepted row has already left the outbox when the 502
    // makes the cycle throw.
    EXPECT_THROW(cycle(), std::exception);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
}

} // namespace
} // namespace korvane::test
