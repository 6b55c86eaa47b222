/*
 * Checks that a product change reaches the database as one commit holding the product, its outbox
 * entry and both audit records, and what remains when one of those parts fails. The fixture builds
 * the service over the gateway and repository of the base fixture, with audit writers on the same
 * gateway, so their rows can join the same transaction. Failures come from a trigger that refuses
 * inserts into one table, or from adding the same product twice.
 */
#include "infrastructure/repositories/catalog/catalog_fixture.h"

#include "domain/repositories/duplicate_barcode_exception.h"
#include "domain/services/audit_service.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/catalog/product_catalog_service.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"

namespace korvane::test {
namespace {

class ProductCatalogServiceTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The base fixture keeps ownership of the gateway and the repository, so both shared
        // pointers get deleters that do nothing; a default deleter would free them a second time.
        const std::shared_ptr<DbGateway> shared(&gateway, [](DbGateway *) {});
        const auto actor = []() -> std::optional<AuditActor> {
            return AuditActor { QStringLiteral("u1"), QStringLiteral("Ayşe") };
        };
        service = std::make_unique<ProductCatalogService>(
                shared,
                std::shared_ptr<IProductRepository>(repository.get(), [](IProductRepository *) {}),
                std::make_shared<AuditService>(std::make_shared<SqliteAuditRepository>(shared),
                                               actor,
                                               QStringLiteral("d1")),
                std::make_shared<AuditLogService>(shared, actor));
    }

    void TearDown() override
    {
        // The service goes first because it holds bare references, in effect, to objects the base
        // teardown may release.
        service.reset();
        CatalogTest::TearDown();
    }

    void refuseInserts(const char *table)
    {
        // RAISE(ABORT) undoes just the failing insert and leaves the transaction open, so the
        // writes around it can still commit. The trigger is named refuse_ plus the table, the name
        // used later to drop it.
        gateway.execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT "
                                       "RAISE(ABORT, 'refused'); END")
                                .arg(QLatin1String(table)));
    }

    static ProductEntity pen()
    {
        return { .id = QStringLiteral("8690000001001"),
                 .name = QStringLiteral("Kalem"),
                 .price = 10.0,
                 .quantity = 3 };
    }

    std::unique_ptr<ProductCatalogService> service;
};

TEST_F(ProductCatalogServiceTest, AProductChangeAndItsAuditCommitTogether)
{
    const std::set<std::string> written {
        "products", "sync_outbox_v4", "audit_events", "audit_logs"
    };
    // std::includes needs both ranges sorted, which the set gives for the expected names. Further
    // tables in the commit are accepted; a second commit is not.
    const auto wrote = [&](const CommitLog &log) {
        EXPECT_EQ(log.commits.size(), 1u);
        if (log.commits.empty())
            return false;
        return std::includes(log.commits.front().begin(),
                             log.commits.front().end(),
                             written.begin(),
                             written.end());
    };
    {
        // A new log for each call, so the commit counted belongs to that call alone.
        const CommitLog log(gateway.connection());
        service->addProduct(pen());
        EXPECT_TRUE(wrote(log));
    }
    {
        const CommitLog log(gateway.connection());
        service->updateProduct(pen().copyWith({ .price = 12.5 }), std::nullopt, pen());
        EXPECT_TRUE(wrote(log));
    }
    EXPECT_EQ(count(QStringLiteral("audit_events")), 2);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 2);
    EXPECT_EQ(productRow(pen().id)["price"], 12.5);
}

// A record the audit refuses is undone alone: the catalogue write and the other record stand.
TEST_F(ProductCatalogServiceTest, AnAuditRecordThatFailsNeverFailsTheWrite)
{
    // The add and the update each try one record per audit table, so the refused table stays at 0
    // and the other reaches 2.
    const struct
    {
        const char *refused;
        qint64 events;
        qint64 logs;
    } cases[] = {
        { "audit_events", 0, 2 },
        { "audit_logs", 2, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        refuseInserts(c.refused);
        EXPECT_NO_THROW(service->addProduct(pen()));
        EXPECT_NO_THROW(
                service->updateProduct(pen().copyWith({ .price = 11.0 }), std::nullopt, pen()));
        EXPECT_EQ(productRow(pen().id)["price"], 11.0);
        // Two writes to one product leave a single outbox entry.
        EXPECT_EQ(outbox(), QStringList { "UPSERT 8690000001001" });
        EXPECT_EQ(count(QStringLiteral("audit_events")), c.events);
        EXPECT_EQ(count(QStringLiteral("audit_logs")), c.logs);
        // The next case adds the same barcode again, which would be a duplicate if these rows
        // stayed.
        for (const char *table : { "products", "sync_outbox_v4", "audit_events", "audit_logs" })
            gateway.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        gateway.execute(QStringLiteral("DROP TRIGGER refuse_") + QLatin1String(c.refused));
    }
}

TEST_F(ProductCatalogServiceTest, AWriteThatFailsLeavesNoAudit)
{
    service->addProduct(pen());
    EXPECT_THROW(service->addProduct(pen()), DuplicateBarcodeException);
    // The one record comes from the first add; the refused second add contributes none.
    EXPECT_EQ(count(QStringLiteral("audit_events")), 1);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);
}

} // namespace
} // namespace korvane::test
