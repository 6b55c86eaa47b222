#include "infrastructure/database/database_fixture.h"
#include "infrastructure/earchive/gib_invoice_service.h"
#include "infrastructure/earchive/portal_fixture.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"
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

TEST_F(GibInvoiceServiceTest, AWrongCodeLeavesTheRecordWaitingAndTheRightOneSignsIt)
{
    const GibInvoiceRecord record = upload(service);
    EXPECT_EQ(awaitTask(service.requestSmsCode("kasa01", "Gizli+1")), "532*****67");
    const QString code = *portal.service.pendingCode();
    const auto signing = [&](const QString &typed) {
        return awaitTask(service.verifySmsAndSign(*record.gibUuid, record.id, typed, "kasa01",
                                                  "Gizli+1"));
    };
    EXPECT_THROW(signing(code == "000000" ? "111111" : "000000"), GibInvoiceException);
    EXPECT_EQ(repository->findById(record.id)->status, GibInvoiceStatus::pendingSms);
    EXPECT_EQ(portal.service.draftState(*record.gibUuid), "draft");
    for (const auto &request : portal.service.requests())
        EXPECT_NE(request.cmd, "EARSIV_PORTAL_FATURA_GOSTER");

    const GibInvoiceRecord signed_ = signing(code);
    EXPECT_EQ(signed_.status, GibInvoiceStatus::signed_);
    EXPECT_TRUE(signed_.signedAt);
    ASSERT_TRUE(signed_.htmlContent);
    EXPECT_TRUE(signed_.htmlContent->contains(*record.gibUuid));
    EXPECT_EQ(portal.service.draftState(*record.gibUuid), "signed");
    // The pending mutation now carries the signed record.
    EXPECT_EQ(outboxRows(), 1);
    EXPECT_TRUE(gateway.rawQuery("SELECT payload FROM sync_outbox_v4 WHERE entity_type = 'gib_invoice'")
                        .at(0)["payload"]
                        .get<QString>()
                        .contains("\"status\":\"signed\""));
    EXPECT_EQ(portal.violations(), QStringList());
}

TEST_F(GibInvoiceServiceTest, AFailedDocumentFetchStillSignsTheInvoice)
{
    const GibInvoiceRecord record = upload(service);
    awaitTask(service.requestSmsCode("kasa01", "Gizli+1"));
    portal.service.script({ "EARSIV_PORTAL_FATURA_GOSTER", portal_double::PortalScript::Kind::Error,
                            "Belge bulunamadı", 0, 0, 1 });
    const GibInvoiceRecord signed_ = awaitTask(service.verifySmsAndSign(
            *record.gibUuid, record.id, *portal.service.pendingCode(), "kasa01", "Gizli+1"));
    EXPECT_EQ(signed_.status, GibInvoiceStatus::signed_);
    EXPECT_TRUE(signed_.signedAt);
    EXPECT_FALSE(signed_.htmlContent);
    EXPECT_EQ(repository->findById(record.id)->status, GibInvoiceStatus::signed_);
}

TEST_F(GibInvoiceServiceTest, ConnectionTestSignsIn)
{
    EXPECT_TRUE(awaitTask(service.testConnection("kasa01", "Gizli+1")));
    EXPECT_THROW(awaitTask(service.testConnection("kasa01", "yanlis")), GibAuthException);
}

} // namespace
} // namespace korvane
