/*
 * Exercises the warehouse side of the hazelnut repository against a test database: dispatch,
 * transfer, deletion, the list of open batches, refused calls and rollback. Each test seeds rows
 * with the fixture's helpers, acts through repo, then reads back stock, movements and the queued
 * outbox entries. Seeding with addWarehouse leaves no outbox entry, so the exact lists expected
 * here hold just what the tested call queued.
 */
#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include "platform/errors/app_error.h"

#include <functional>

namespace korvane {
namespace {

class HazelnutStockTest : public test::HazelnutDatabaseTest
{ };

TEST_F(HazelnutStockTest, DispatchTakesStockAtTheAverage)
{
    addWarehouse("w1", "Silo", 500, 52.5);
    const WarehouseHazelnutMovementEntity move
            = repo.dispatchFromWarehouse("w1", 500, "SALE_OUT", QString("Tüccara satış"));
    EXPECT_EQ(move.movementType, "SALE_OUT");
    // Stock leaves at the warehouse's own average, 52.5, and taking it out does not change that
    // average, even when the balance falls to zero.
    EXPECT_EQ(move.rendiment, 52.5);
    EXPECT_EQ(move.balanceKgAfter, 0.0) << "the whole stock may leave";
    EXPECT_EQ(move.referenceId, std::nullopt);
    EXPECT_EQ(warehouse("w1").currentStockKg, 0.0);
    EXPECT_EQ(warehouse("w1").averageRendiment, 52.5);
    // The returned entity must equal the stored row field for field, so a value set on just one of
    // the two sides fails here.
    EXPECT_EQ(repo.getWarehouseMovements("w1").value(0), move);
    EXPECT_EQ(outbox(), QStringList({ "warehouse:UPSERT", "warehouse_hazelnut_movement:UPSERT" }));
}

TEST_F(HazelnutStockTest, TransferMixesTheAverageUnrounded)
{
    // The three averages differ on purpose: 52 at the source, 50 on a target without stock and 48
    // on a full one, so each result shows which value went into it.
    addWarehouse("src", "Kaynak", 1000, 52);
    addWarehouse("empty", "Boş", 0, 50);
    addWarehouse("full", "Dolu", 1000, 48);
    const auto out = repo.transferBetweenWarehouses("src", "empty", 500, QString("  acil  "));
    EXPECT_EQ(warehouse("empty").currentStockKg, 500.0);
    // With 0 kg in the target its old average of 50 carries no weight: (0 × 50 + 500 × 52) / 500 =
    // 52.
    EXPECT_EQ(warehouse("empty").averageRendiment, 52.0);
    // The note is trimmed before it joins the description, and the outgoing movement names and
    // references the target. The incoming one, checked below, names the source.
    EXPECT_EQ(out.description, "Boş deposuna transfer: acil");
    EXPECT_EQ(out.referenceId, "empty");

    // Each transfer queues two warehouses and two movements. The second one touches the source
    // again, so the outbox ends at 4 + 4 - 1 = 7 entries.
    repo.transferBetweenWarehouses("src", "full", 500, QString("   "));
    EXPECT_EQ(warehouse("src").currentStockKg, 0.0);
    EXPECT_EQ(warehouse("full").currentStockKg, 1500.0);
    EXPECT_DOUBLE_EQ(warehouse("full").averageRendiment, (1000.0 * 48 + 500.0 * 52) / 1500);
    // The mix is 74000 / 1500 = 49.333…; storing it rounded to two places would let the error grow
    // with further transfers.
    EXPECT_NE(warehouse("full").averageRendiment, 49.33);

    const auto in = repo.getWarehouseMovements("full").value(0);
    EXPECT_EQ(in.movementType, "TRANSFER_IN");
    EXPECT_EQ(in.description, "Kaynak deposundan transfer") << "a blank note adds no colon";
    EXPECT_EQ(in.referenceId, "src");
    EXPECT_EQ(in.balanceKgAfter, 1500.0);
    // The source's second entry replaces its first, which was not pushed yet.
    EXPECT_EQ(outbox().size(), 7);
}

TEST_F(HazelnutStockTest, DeleteDeactivatesAndKeepsTheRow)
{
    // Half a gram counts as empty and does not block deletion, while the 0.002 kg in
    // RefusalsWriteNothing does, so the limit lies between the two.
    addWarehouse("dust", "Toz", 0.0005, 50);
    repo.deleteWarehouse("dust");
    EXPECT_FALSE(warehouse("dust").isActive);
    EXPECT_EQ(outbox(), QStringList({ "warehouse:DELETE" }));
    repo.deleteWarehouse("dust"); // a second delete repeats
    // The row is still listed after deletion, merely inactive, so callers of getWarehouses have to
    // look at isActive themselves.
    EXPECT_EQ(repo.getWarehouses().size(), 1);
}

TEST_F(HazelnutStockTest, RefusalsWriteNothing)
{
    addWarehouse("w1", "Silo", 100, 50);
    addWarehouse("w2", "İkinci", 0, 50);
    addWarehouse("heavy", "Dolu", 0.002, 50);
    addWarehouse("held", "Emanetli", 0, 50);
    const auto held = intake(10, 50, "held");
    // The batch is left with a tiny remainder and the warehouse stock is set to zero, so that the
    // stock check cannot be what refuses the deletion. Even 0.0001 kg keeps a batch open.
    gateway.rawUpdate(QStringLiteral("UPDATE customer_hazelnut_escrow SET remaining_kg = 0.0001"));
    gateway.rawUpdate(QStringLiteral("UPDATE warehouses SET current_stock_kg = 0 WHERE id = 'held'"));
    addWarehouse("gone", "Eski Silo", 0, 50);
    repo.deleteWarehouse("gone");
    // Setting up "gone" queued a deletion; the table is emptied so the calls below start with
    // nothing waiting to be pushed.
    gateway.rawUpdate(QStringLiteral("DELETE FROM sync_outbox_v4"));

    using Call = std::function<void()>;
    // The state flag picks the expected exception: true for StateError, false for ArgumentError.
    // Messages print kilograms with one decimal, so 100.01 appears as 100.0 and 150.55 as 150.6.
    // The transfer from "x" to "x" expects the same-warehouse message, which shows that the ids
    // are compared before either is looked up.
    const struct
    {
        const char *what;
        Call call;
        QString message;
        bool state;
    } cases[] = {
        { "dispatch, no warehouse", [&] { repo.dispatchFromWarehouse("x", 1, "SALE_OUT", {}); },
          "Depo bulunamadı (ID: x).", true },
        { "dispatch of 0", [&] { repo.dispatchFromWarehouse("w1", 0, "SALE_OUT", {}); },
          "Çıkış miktarı sıfırdan büyük olmalıdır.", false },
        { "dispatch above stock",
          [&] { repo.dispatchFromWarehouse("w1", 100.01, "RETURN_OUT", {}); },
          "Çıkış miktarı (100.0 kg) depodaki mevcut stoktan (100.0 kg) fazla olamaz.", false },
        { "transfer to itself, even unknown",
          [&] { repo.transferBetweenWarehouses("x", "x", 1, {}); },
          "Kaynak depo ile hedef depo aynı olamaz.", false },
        { "transfer of 0", [&] { repo.transferBetweenWarehouses("w1", "w2", 0, {}); },
          "Transfer miktarı sıfırdan büyük olmalıdır.", false },
        { "transfer, no source", [&] { repo.transferBetweenWarehouses("x", "w2", 1, {}); },
          "Kaynak depo bulunamadı (ID: x).", true },
        { "transfer, no target", [&] { repo.transferBetweenWarehouses("w1", "y", 1, {}); },
          "Hedef depo bulunamadı (ID: y).", true },
        { "transfer to a deleted warehouse",
          [&] { repo.transferBetweenWarehouses("w1", "gone", 1, {}); },
          "Hedef depo (Eski Silo) silinmiş; transfer yapılamaz.", true },
        { "transfer above stock", [&] { repo.transferBetweenWarehouses("w1", "w2", 150.55, {}); },
          "Transfer miktarı (150.6 kg), kaynak depodaki mevcut stoktan (100.0 kg) fazla olamaz.",
          false },
        { "delete, none", [&] { repo.deleteWarehouse("x"); },
          "Silinecek depo bulunamadı (ID: x).", true },
        { "delete with stock", [&] { repo.deleteWarehouse("heavy"); },
          "Bu depoda halen 0.0 kg stok bulunmaktadır. Depoyu silmeden önce mal çıkışı yapmalı "
          "veya fındığı başka depoya transfer etmelisiniz.",
          true },
        { "delete with an open batch", [&] { repo.deleteWarehouse("held"); },
          "Bu depoya bağlı aktif müşteri emaneti bulunmaktadır. Depo silinemez.", true },
    };
    // Taken after all seeding, because the comparison after the loop must see nothing but what the
    // refused calls did.
    const QList<qint64> before = footprint();
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ArgumentError &e) {
            // Getting the right message from the wrong exception class is a failure too.
            EXPECT_FALSE(c.state) << c.what;
            EXPECT_EQ(e.message(), c.message) << c.what;
        } catch (const StateError &e) {
            EXPECT_TRUE(c.state) << c.what;
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(warehouse("w1").currentStockKg, 100.0);
    EXPECT_TRUE(warehouse("held").isActive);
    EXPECT_TRUE(warehouse("heavy").isActive);
    EXPECT_EQ(warehouse("gone").currentStockKg, 0.0);
    EXPECT_FALSE(held.id.isEmpty());
}

TEST_F(HazelnutStockTest, WarehouseBatchesShowOpenOnesWithTheirFarmer)
{
    addFarmer("c2", "VELİ KAYA", 0, "05550000000");
    addWarehouse("w1", "Silo", 0, 50);
    const auto closed = intake(100, 50, "w1");
    // Pricing the full 100 kg closes the first batch, so it has to drop out of the warehouse's
    // list.
    repo.cutEscrowPrice(closed.id, 100, 100, HazelnutSettlement::accountCredit, "ALİ", {});
    m_clock->advanceMs(1000);
    const auto open = intake(200, 51, "w1", "c2");
    const QList<CustomerHazelnutEscrowEntity> list = repo.getWarehouseEscrows("w1");
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, open.id);
    EXPECT_EQ(list[0].customerName, "VELİ KAYA");
    EXPECT_EQ(list[0].customerPhone, "05550000000");
    EXPECT_EQ(list[0].warehouseName, "Silo");
}

TEST_F(HazelnutStockTest, AFailingEnqueueRollsTransferBack)
{
    addWarehouse("a", "A", 100, 50);
    addWarehouse("b", "B", 0, 50);
    breakOutbox();
    // The outbox is broken just before the call, so the failure comes from queuing and not from
    // the transfer's own checks. Both stocks and the movement table must then be as before, which
    // holds only if all of them share one transaction.
    EXPECT_THROW(repo.transferBetweenWarehouses("a", "b", 50, {}), std::exception);
    EXPECT_EQ(warehouse("a").currentStockKg, 100.0);
    EXPECT_EQ(warehouse("b").currentStockKg, 0.0);
    EXPECT_EQ(count("warehouse_hazelnut_movements"), 0);
}

} // namespace
} // namespace korvane
