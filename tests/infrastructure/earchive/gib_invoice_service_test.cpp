#include "infrastructure/database/database_fixture.h"
#include "infrastructure/earchive/portal_fixture.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "infrastructure/services/gib_invoice_service.h"
#include "support/await_task.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

class GibInvoiceServiceTest : public test::LegacyDatabaseTest
{
protected:
    GibInvoiceRecord upload(GibInvoiceService &on, const QString &saleId = QStringLiteral("sale-1"))
    {
        GibInvoiceItem item;
        item.name = QStringLiteral("Çay");
        item.unitPrice = 100;
        item.vatRate = 18;
        return awaitTask(on.createAndSubmitDraft(std::nullopt, { item }, std::nullopt, {}, 100, 18,
                                                 118, saleId, "kasa01", "Gizli+1"));
    }
    qint64 outboxRows()
    {
        return gateway
                .rawQuery("SELECT COUNT(*) AS n FROM sync_outbox_v4 WHERE entity_type = 'gib_invoice'")
                .at(0)["n"]
                .get<qint64>();
    }

    test::PortalDouble portal;
    std::shared_ptr<SqliteInvoiceRepository> repository = std::make_shared<SqliteInvoiceRepository>(
            std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {}));
    GibInvoiceService service { portal.client(false, 300), repository };
};

TEST_F(GibInvoiceServiceTest, QuickPathLeavesAPendingRecordWithItsMutation)
{
    const GibInvoiceRecord record = upload(service);
    EXPECT_EQ(record.status, GibInvoiceStatus::pendingSms);
    const Json draft = *portal.service.draft(*record.gibUuid);
    EXPECT_EQ(draft["matrah"], "100.00");
    EXPECT_EQ(draft["hesaplanankdv"], "18.00");
    EXPECT_EQ(draft["odenecekTutar"], "118.00");
    EXPECT_EQ(service.getInvoiceForSale("sale-1")->status, GibInvoiceStatus::pendingSms);
    EXPECT_EQ(outboxRows(), 1);
    // Uploading the sale again goes on from its draft instead of making a second one.
    EXPECT_EQ(upload(service).gibUuid, record.gibUuid);
    EXPECT_EQ(portal.service.draftCount(), 1);
    EXPECT_EQ(portal.violations(), QStringList());
}

TEST_F(GibInvoiceServiceTest, AStalledUploadIsRetriedUnderItsOwnUuid)
{
    portal.service.script({ "EARSIV_PORTAL_FATURA_OLUSTUR", portal_double::PortalScript::Kind::Stall,
                            {}, 0, 0, 1 });
    try {
        upload(service);
        ADD_FAILURE() << "a stalled upload succeeded";
    } catch (const GibTransportError &error) {
        EXPECT_TRUE(error.message().startsWith("GİB portalı zamanında yanıt vermedi"));
    }
    const auto waiting = repository->findBySaleId("sale-1");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->status, GibInvoiceStatus::draft);
    const GibInvoiceRecord record = upload(service);
    EXPECT_EQ(record.id, waiting->id);
    EXPECT_EQ(record.gibUuid, waiting->gibUuid);
    EXPECT_EQ(record.status, GibInvoiceStatus::pendingSms);
    EXPECT_EQ(portal.service.draftCount(), 1);
}

TEST_F(GibInvoiceServiceTest, ConnectionTestSignsIn)
{
    EXPECT_TRUE(awaitTask(service.testConnection("kasa01", "Gizli+1")));
    EXPECT_THROW(awaitTask(service.testConnection("kasa01", "yanlis")), GibAuthException);
}

} // namespace
} // namespace korvane
