/*
 * Drives the sale and payment code on one device and checks what a second device receives through
 * sync. The payment service and the sale repository write through one gateway, and these writes
 * queue entries in the sync outbox. The first device then pushes that outbox, which must end up
 * empty, and the second device pulls a page of changes. The pulled payloads are sorted by kind and
 * compared with the amounts and texts that were entered, so the path from service call to remote
 * payload is covered in one pass.
 */
#include "domain/events/event_publisher.h"
#include "domain/models/sale_item_input.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/sales/payment_service.h"
#include "infrastructure/sync_v4/two_device_fixture.h"

namespace korvane::test {
namespace {

// A collection, a manual debt and a sale with its ledger row, pushed by one workstation, reach
// the other's pull page with their payloads.
TEST_F(TwoDeviceSyncTest, LedgerRowsAndASaleReachTheOtherDeviceWithTheirPayloads)
{
    // The customer and the product are inserted straight through the gateway and add nothing to
    // the outbox: the count of 4 below is made up of the debt, the collection, the sale and the
    // sale's ledger row.
    gateway.insert(QStringLiteral("customers"),
                   customer(QStringLiteral("c1"), QStringLiteral("AYŞE")));
    Json product = Json::object({ { "id", "p1" },
                                  { "name", "Çay" },
                                  { "price", 40.0 },
                                  { "quantity", 10 },
                                  { "created_at", "n" },
                                  { "updated_at", "n" } });
    gateway.insert(QStringLiteral("products"), product);
    // Both repositories and the services share one gateway, so their rows and outbox entries land
    // in the database that is pushed later.
    auto customers = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    auto ledger = std::make_shared<SqliteFinancialTransactionRepository>(gatewayRef, kFirstDevice);
    SqliteSaleRepository sales(gatewayRef);
    PaymentService payments(
            customers,
            ledger,
            EventPublisher::instance(),
            std::make_shared<AuditLogService>(gatewayRef, [] { return std::nullopt; }));

    payments.recordManualDebt(QStringLiteral("c1"), QStringLiteral("eski hesap"), 250);
    payments.recordCollection(QStringLiteral("c1"),
                              QStringLiteral("cash"),
                              QStringLiteral("elden"),
                              std::nullopt,
                              100);
    // Of the 80 total 30 is paid, which leaves a debt of 50; the ledger row is expected to carry
    // it as 5000 kuruş.
    SaleEntity sale;
    sale.id = QStringLiteral("sale-1");
    sale.customerId = QStringLiteral("c1");
    sale.totalAmount = 80;
    sale.paidAmount = 30;
    sale.paymentMethod = QStringLiteral("debt");
    sale.status = QStringLiteral("partial");
    sale.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    sale.items = { SaleItemInput { .productId = QStringLiteral("p1"),
                                   .productName = QStringLiteral("Çay"),
                                   .saleQuantity = 2,
                                   .unitPrice = 40 }
                           .toMap() };
    // The sale and its ledger row belong together, so both are written inside one transaction.
    gateway.transaction([&] {
        sales.create(sale);
        payments.processSalePayment(sale.customerId,
                                    sale.paymentMethod,
                                    sale.id,
                                    std::nullopt,
                                    sale.paidAmount,
                                    sale.totalAmount);
    });
    ASSERT_EQ(SyncOutboxV4::getPendingCount(gateway), 4);

    const auto pushed = pushFirstDevice();
    EXPECT_EQ(pushed.results.size(), 4u);
    EXPECT_TRUE(pushed.rejected.empty());
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);

    const auto page = pullSecondDevice(0);
    ASSERT_EQ(page.changes.size(), 4u);
    // The sale record under "sale", each ledger row under its type.
    QHash<QString, Json> pulled;
    // Each change must come from the first device and name the same id outside and inside its
    // payload. Ledger rows are keyed by their type, for example "ledger collection", because three
    // of the four changes are ledger rows and the entity type alone would make them overwrite each
    // other.
    for (const auto &change : page.changes) {
        EXPECT_EQ(change.deviceId, kFirstDevice);
        EXPECT_EQ(change.operation, QStringLiteral("UPSERT"));
        EXPECT_EQ(change.payload["id"].get<QString>(), change.entityId);
        pulled.insert(change.entityType == QLatin1String("sale")
                              ? QStringLiteral("sale")
                              : QStringLiteral("ledger ") + change.payload["type"].get<QString>(),
                      change.payload);
    }
    // A repeated key would shrink the hash below 4, so this also proves that the four kinds differ
    // and that the lookups below find real entries.
    ASSERT_EQ(pulled.size(), 4);
    const Json &debt = pulled[QStringLiteral("ledger manual_debt")];
    EXPECT_EQ(debt["debt_amount"], 250.0);
    // The metadata travels as JSON text inside the payload and has to be parsed before it can be
    // compared.
    EXPECT_EQ(*json::parse(debt["metadata"].get<std::string>()),
              Json::object({ { "source", "customer_screen" }, { "notes", "eski hesap" } }));
    const Json &collection = pulled[QStringLiteral("ledger collection")];
    // The collection of 100 lira arrives as 100 × 100 = 10000 kuruş.
    EXPECT_EQ(collection["paid_amount_minor"], 10000);
    EXPECT_EQ(collection["device_id"].get<QString>(), kFirstDevice);
    const Json &saleRecord = pulled[QStringLiteral("sale")];
    EXPECT_EQ(saleRecord["customer_id"], "c1");
    EXPECT_EQ(saleRecord["total_amount"], 80.0);
    EXPECT_EQ(saleRecord["paid_amount"], 30.0);
    ASSERT_EQ(saleRecord["items"].size(), 1u);
    EXPECT_EQ(saleRecord["items"][0]["product_id"], "p1");
    const Json &saleRow = pulled[QStringLiteral("ledger sale")];
    EXPECT_EQ(saleRow["reference_id"], "sale-1");
    EXPECT_EQ(saleRow["debt_amount_minor"], 5000);
    EXPECT_EQ(saleRow["customer_id"], "c1");
}

} // namespace
} // namespace korvane::test
