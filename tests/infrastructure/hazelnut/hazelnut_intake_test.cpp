/*
 * Tests taking a farmer's batch into a warehouse, and the saving and listing of warehouses around
 * it. An intake works out net weight and receipt number, raises the warehouse's stock and average
 * rendiment, adds a movement and queues sync entries, all as one unit that leaves nothing behind
 * when refused or failing. Stock, average and the active flag belong to the stored row, so saving
 * an edited warehouse must not overwrite them.
 */
#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include "platform/errors/app_error.h"

namespace korvane {
namespace {

class HazelnutIntakeTest : public test::HazelnutDatabaseTest
{ };

TEST_F(HazelnutIntakeTest, IntakeWritesBatchStockMovementAndSyncEntries)
{
    m_clock->set(QDateTime::fromMSecsSinceEpoch(1788240000123));
    // With no weighed tare, the sacks count at 1.0 kg each: 1000 - 20 × 1.0 = 980. A receipt of
    // blanks is treated as none, so a number is made from the clock.
    const CustomerHazelnutEscrowEntity batch = repo.addEscrowBatch(
            "c1", WarehouseEntity::kMainId, 1000, 20, 0, 1.0, 51.5, QString("   "),
            QString(" ıslak "));
    EXPECT_EQ(batch.tareKg, 20.0);
    EXPECT_EQ(batch.netKg, 980.0);
    EXPECT_EQ(batch.remainingKg, 980.0);
    EXPECT_EQ(batch.status, "active");
    EXPECT_EQ(batch.receiptNo, "EM-40000123") << "the last eight digits of the milliseconds";
    EXPECT_EQ(batch.notes, " ıslak ") << "notes are kept as typed";
    EXPECT_EQ(batch.warehouseName, "Ana Depo (Silo 1)");
    EXPECT_EQ(batch.customerName, std::nullopt);

    // The returned batch must equal the stored one in full, including the warehouse name that is
    // joined in on reading.
    EXPECT_EQ(*repo.getEscrowById(batch.id), batch);
    const WarehouseEntity main = warehouse(WarehouseEntity::kMainId);
    EXPECT_EQ(main.currentStockKg, 980.0);
    EXPECT_EQ(main.averageRendiment, 51.5) << "an empty warehouse takes the batch's rendiment";

    const QList<WarehouseHazelnutMovementEntity> moves
            = repo.getWarehouseMovements(WarehouseEntity::kMainId);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].movementType, "ESCROW_IN");
    EXPECT_EQ(moves[0].quantityKg, 980.0);
    EXPECT_EQ(moves[0].balanceKgAfter, 980.0);
    EXPECT_EQ(moves[0].referenceId, batch.id);
    EXPECT_EQ(moves[0].description, "Müşteri Emanet Girişi (EM-40000123) - 20 Çuval");

    // The exact list also fixes the order of the entries and shows that nothing else is queued,
    // the farmer included.
    EXPECT_EQ(outbox(),
              QStringList({ "warehouse:UPSERT", "customer_hazelnut_escrow:UPSERT",
                            "warehouse_hazelnut_movement:UPSERT" }));
    EXPECT_EQ(outboxPayload(batch.id), batch.toMap());
    EXPECT_EQ(outboxPayload(WarehouseEntity::kMainId)["current_stock_kg"], 980.0);
}

TEST_F(HazelnutIntakeTest, TareReceiptAndAverageCases)
{
    addWarehouse("w48", "Silo 48", 1000, 48);
    addWarehouse("off", "Kapalı", 0, 50, /*active=*/false);
    // The average is weighted by kilos and rounded to two decimals: (1000 × 48 + 500 × 52) ÷ 1500
    // = 49.33. The second warehouse is empty and takes the batch's 52 as it is. There the tare is
    // 0, so 3 sacks at 1.0 kg give 100 - 3 = 97, while in the first case the weighed 25 replaces
    // the 20 kg of the sacks.
    const struct
    {
        const char *warehouse;
        double gross, tare;
        int sacks;
        std::optional<QString> receipt;
        double net;
        QString storedReceipt;
        double average;
    } cases[] = {
        { "w48", 525, 25, 20, QString("  R-7 "), 500, "R-7", 49.33 }, // weighed tare wins
        { "off", 100, 0, 3, std::nullopt, 97, "EM-", 52.0 }, // an inactive warehouse accepts
    };
    for (const auto &c : cases) {
        const CustomerHazelnutEscrowEntity batch = repo.addEscrowBatch(
                "c1", c.warehouse, c.gross, c.sacks, c.tare, 1.0, 52, c.receipt, std::nullopt);
        EXPECT_EQ(batch.netKg, c.net) << c.warehouse;
        // Compared as a prefix, because a generated number is known here only by its "EM-"; a
        // typed one is stored trimmed.
        EXPECT_TRUE(batch.receiptNo->startsWith(c.storedReceipt)) << *batch.receiptNo;
        EXPECT_EQ(warehouse(c.warehouse).averageRendiment, c.average) << c.warehouse;
    }
    EXPECT_EQ(warehouse("w48").currentStockKg, 1500.0);
    EXPECT_FALSE(warehouse("off").isActive) << "an intake does not reactivate";
}

TEST_F(HazelnutIntakeTest, RefusedIntakesWriteNothing)
{
    const QList<qint64> before = footprint();
    const double mainStock = warehouse(WarehouseEntity::kMainId).currentStockKg;
    try {
        // 20 sacks at 1.0 kg outweigh the gross of 10, so the net would be -10. The message shows
        // the tare as worked out from the sacks.
        repo.addEscrowBatch("c1", WarehouseEntity::kMainId, 10, 20, 0, 1.0, 50, std::nullopt,
                            std::nullopt);
        FAIL() << "a net of 0 was accepted";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "Net kilo sıfırdan büyük olmalıdır (Brüt: 10.0, Dara: 20.0).");
    }
    try {
        repo.addEscrowBatch("c1", "nowhere", 100, 0, 0, 1.0, 50, std::nullopt, std::nullopt);
        FAIL() << "a missing warehouse was accepted";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), "Belirtilen depo bulunamadı (ID: nowhere).");
    }
    EXPECT_EQ(footprint(), before);
    // A stock change adds no row, so the footprint above would not show it.
    EXPECT_EQ(warehouse(WarehouseEntity::kMainId).currentStockKg, mainStock);
}

TEST_F(HazelnutIntakeTest, AFailingEnqueueRollsTheIntakeBack)
{
    breakOutbox();
    const QList<qint64> before = footprint();
    EXPECT_THROW(intake(500, 50), std::exception);
    EXPECT_EQ(footprint(), before);
    // Back to the seeded 0: the stock update belongs to the same transaction as the batch.
    EXPECT_EQ(warehouse(WarehouseEntity::kMainId).currentStockKg, 0.0);
}

TEST_F(HazelnutIntakeTest, SavingAWarehouseKeepsItsStockAndActiveFlag)
{
    addWarehouse("w2", "Eski Ad", 0, 50);
    // Brings the stored row to 300 kg at 54, the values the stale record below does not know.
    intake(300, 54, "w2");
    // A record read before the intake, edited and saved afterwards.
    WarehouseEntity stale;
    stale.id = "w2";
    stale.name = "Yeni Ad";
    stale.location = "Giresun";
    stale.capacityKg = 9000;
    stale.currentStockKg = 0;
    stale.averageRendiment = 50;
    stale.isActive = false;
    stale.createdAt = stale.updatedAt = m_clock->now().addSecs(60);
    // For a known id, name, location, capacity and update time come from the record, while stock,
    // average and the active flag stay as stored. Otherwise this save would wipe out 300 kg and
    // switch the warehouse off.
    repo.saveWarehouse(stale);
    const WarehouseEntity stored = warehouse("w2");
    EXPECT_EQ(stored.name, "Yeni Ad");
    EXPECT_EQ(stored.location, "Giresun");
    EXPECT_EQ(stored.capacityKg, 9000.0);
    EXPECT_EQ(stored.currentStockKg, 300.0);
    EXPECT_EQ(stored.averageRendiment, 54.0);
    EXPECT_TRUE(stored.isActive);
    EXPECT_EQ(stored.updatedAt, stale.updatedAt);
    EXPECT_EQ(outboxPayload("w2"), stored.toMap()) << "the row as stored goes out";

    // With an unknown id there is no stored row to keep values from, so the same record goes in
    // with its own stock of 12 and its inactive flag.
    WarehouseEntity fresh = stale;
    fresh.id = "w3";
    fresh.currentStockKg = 12;
    repo.saveWarehouse(fresh);
    EXPECT_EQ(warehouse("w3"), fresh) << "a new warehouse is stored whole";
    // The two are the seeded main warehouse and w2.
    EXPECT_EQ(repo.getWarehouses().size(), 2) << "w3 is inactive";

    breakOutbox();
    stale.name = "Olmayacak";
    EXPECT_THROW(repo.saveWarehouse(stale), std::exception);
    EXPECT_EQ(warehouse("w2").name, "Yeni Ad") << "the save and its sync entry are one";
}

TEST_F(HazelnutIntakeTest, ReadsListActiveWarehousesByNameAndBatchesNewestFirst)
{
    addWarehouse("wb", "B Depo", 0, 50);
    addWarehouse("wa", "A Depo", 0, 50);
    addWarehouse("wz", "Z Depo", 0, 50, false);
    QStringList names;
    for (const WarehouseEntity &w : repo.getWarehouses())
        names << w.name;
    EXPECT_EQ(names, QStringList({ "A Depo", "Ana Depo (Silo 1)", "B Depo" }));

    const auto first = intake(100, 50, "wa");
    // Newest first goes by creation time, so the two batches need different times.
    m_clock->advanceMs(1000);
    const auto second = intake(200, 50, "wb");
    // The batch now points to a warehouse that does not exist. It must still be listed, just
    // without a name.
    gateway.rawUpdate(QStringLiteral("DELETE FROM warehouses WHERE id = 'wb'"));
    const QList<CustomerHazelnutEscrowEntity> batches = repo.getCustomerEscrows("c1");
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].id, second.id);
    EXPECT_EQ(batches[0].warehouseName, std::nullopt) << "its warehouse row is gone";
    EXPECT_EQ(batches[1].warehouseName, "A Depo");
}

} // namespace
} // namespace korvane
