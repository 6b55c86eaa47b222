#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class SqliteInvoiceRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    GibInvoiceRecord record(const QString &id, const QString &saleId, const QDateTime &createdAt)
    {
        GibInvoiceRecord invoice;
        invoice.id = id;
        invoice.gibUuid = id + QStringLiteral("-ettn");
        invoice.saleId = saleId;
        invoice.recipient.phone = QStringLiteral("05321112233");
        GibInvoiceItem item;
        item.name = QStringLiteral("Çay");
        item.quantity = 2;
        item.unitPrice = 50;
        item.vatRate = 18;
        invoice.items = { item };
        invoice.totalWithoutVat = 100;
        invoice.totalVat = 18;
        invoice.totalAmount = 118;
        invoice.status = GibInvoiceStatus::pendingSms;
        invoice.createdAt = createdAt;
        return invoice;
    }
    qint64 outboxRows(const QString &id)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sync_outbox_v4 WHERE "
                                         "entity_type = 'gib_invoice' AND entity_id = ?"),
                          { id })
                .at(0)["n"]
                .get<qint64>();
    }

    SqliteInvoiceRepository repository {
        std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {})
    };
    const QDateTime morning { QDate(2026, 12, 15), QTime(9, 0) };
};

TEST_F(SqliteInvoiceRepositoryTest, SavedRecordsReadBackWhole)
{
    GibInvoiceRecord first = record("a", "sale-1", morning);
    repository.saveInvoice(first);
    repository.saveInvoice(record("b", "sale-1", morning.addSecs(60)));
    repository.saveInvoice(record("c", "sale-2", morning.addSecs(30)));

    const auto found = repository.findById("a");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toMap(), first.toMap());
    EXPECT_EQ(found->recipient.phone, QStringLiteral("05321112233"));
    EXPECT_EQ(found->items.at(0).lineTotalWithVat(), 118);
    EXPECT_EQ(repository.findBySaleId("sale-1")->id, "b");
    EXPECT_FALSE(repository.findBySaleId("sale-9"));
    QStringList order;
    for (const auto &invoice : repository.getAllInvoices(100))
        order << invoice.id;
    EXPECT_EQ(order, QStringList({ "b", "c", "a" }));
    EXPECT_EQ(repository.getAllInvoices(1).size(), 1);

    // A save with a known id replaces the whole row and its waiting mutation.
    first.note = QStringLiteral("ikinci");
    first.items.clear();
    repository.saveInvoice(first);
    EXPECT_EQ(repository.findById("a")->toMap(), first.toMap());
    EXPECT_EQ(outboxRows("a"), 1);
    const Json payload = *json::parse(
            gateway.rawQuery("SELECT payload FROM sync_outbox_v4 WHERE entity_id = 'a'")
                    .at(0)["payload"]
                    .get<QString>()
                    .toUtf8());
    EXPECT_EQ(payload["note"], "ikinci");
    EXPECT_EQ(payload.begin().key(), "id");
}

TEST_F(SqliteInvoiceRepositoryTest, SigningKeepsADocumentWhenNoneIsGiven)
{
    repository.saveInvoice(record("a", "sale-1", morning));
    const QDateTime signedAt = morning.addSecs(120);
    repository.updateStatus("a", GibInvoiceStatus::signed_, signedAt, QStringLiteral("<html/>"));
    repository.updateStatus("a", GibInvoiceStatus::signed_, signedAt.addSecs(1), std::nullopt);
    const auto found = repository.findById("a");
    EXPECT_EQ(found->status, GibInvoiceStatus::signed_);
    EXPECT_EQ(found->htmlContent, QStringLiteral("<html/>"));
    EXPECT_EQ(found->signedAt, signedAt.addSecs(1));
    const Json payload = *json::parse(
            gateway.rawQuery("SELECT payload FROM sync_outbox_v4 WHERE entity_id = 'a'")
                    .at(0)["payload"]
                    .get<QString>()
                    .toUtf8());
    EXPECT_EQ(payload["status"], "signed");
    EXPECT_EQ(payload["html_content"], "<html/>");
}

TEST(GibInvoiceRecordForms, StoredRowsReadWithTheirDefaults)
{
    const std::pair<const char *, GibInvoiceStatus> statuses[] = {
        { "pending_sms", GibInvoiceStatus::pendingSms }, { "signed", GibInvoiceStatus::signed_ },
        { "cancelled", GibInvoiceStatus::cancelled },    { "failed", GibInvoiceStatus::failed },
        { "PENDING_SMS", GibInvoiceStatus::draft },      { "", GibInvoiceStatus::draft },
    };
    for (const auto &[code, status] : statuses)
        EXPECT_EQ(gibInvoiceStatusFromCode(code), status) << code;

    Json row = *json::parse(R"({"id":"x","recipient_json":"{}","items_json":"[{\"name\":\"Su\"}]",
        "total_without_vat":null,"total_vat":5,"total_amount":6.5,"invoice_type":"IADE",
        "status":null,"created_at":"2026-12-15T05:26:48.040","signed_at":null})");
    const GibInvoiceRecord record = GibInvoiceRecord::fromMap(row);
    EXPECT_EQ(record.recipient.identifier, "11111111111");
    EXPECT_EQ(record.recipient.titleOrName, "Nihai Tüketici");
    EXPECT_EQ(record.recipient.type, GibRecipientType::consumer);
    EXPECT_FALSE(record.recipient.phone);
    ASSERT_EQ(record.items.size(), 1);
    EXPECT_EQ(record.items[0].quantity, 1);
    EXPECT_EQ(record.items[0].unit, "C62");
    EXPECT_EQ(record.items[0].unitPrice, 0);
    EXPECT_EQ(record.items[0].vatRate, 20);
    EXPECT_EQ(record.totalWithoutVat, 0);
    EXPECT_EQ(record.totalVat, 5);
    EXPECT_EQ(record.invoiceType, GibInvoiceType::iade);
    EXPECT_EQ(record.status, GibInvoiceStatus::draft);
    EXPECT_EQ(json::dump(record.toMap()["items_json"]),
              R"("[{\"name\":\"Su\",\"quantity\":1.0,\"unit\":\"C62\",\"unitPrice\":0.0,\"vatRate\":20.0,\"discountAmount\":0.0,\"lineTotalWithoutVat\":0.0,\"vatAmount\":0.0,\"lineTotalWithVat\":0.0}]")");

    for (const char *bad : { R"({"id":1,"created_at":"2026-12-15T05:26:48.040"})",
                             R"({"id":"x"})", R"({"id":"x","created_at":"dün"})" })
        EXPECT_THROW(GibInvoiceRecord::fromMap(*json::parse(bad)), ArgumentError) << bad;
}

// The record writes exactly the columns of the table the repository creates.
TEST_F(SqliteInvoiceRepositoryTest, TheRecordWritesExactlyTheTablesColumns)
{
    SqliteInvoiceRepository::ensureTable(gateway);
    EXPECT_EQ(sortedKeys(GibInvoiceRecord().toMap()), columnsOf(QStringLiteral("gib_invoices")));
}

} // namespace
} // namespace korvane
