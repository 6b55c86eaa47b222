/*
 * Exercises the product repository's writes against a real SQLite database: creating, editing,
 * moving to a new barcode, renaming a category and moving stock. A test seeds rows straight
 * through the gateway, which queues nothing for sync, then calls the repository and reads back the
 * product row, the sale, order and refund lines that name it, and the outbox. Product rows and
 * outbox rows are checked together because the repository has to write both in one transaction.
 * Barcodes come in a 12-digit and a 13-digit form of the same code, and several tests turn on
 * which of the two is stored.
 */
#include "infrastructure/repositories/catalog/catalog_fixture.h"

#include "domain/repositories/duplicate_barcode_exception.h"
#include "infrastructure/database/file/database_manager.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane::test {
namespace {

// Fields not set here keep the entity's defaults; the revival test relies on this when it expects
// the old sku to be gone. Text goes through fromUtf8 because the literals hold Turkish letters.
ProductEntity
product(const char *id, const char *name = "Ürün", double price = 10.0, Number qty = 10)
{
    ProductEntity p;
    p.id = QString::fromUtf8(id);
    p.name = QString::fromUtf8(name);
    p.price = price;
    p.quantity = qty;
    return p;
}

TEST_F(CatalogTest, CreateStoresTheNormalisedCodeAndRefusesAnEquivalentOne)
{
    // The blanks and one leading zero go: 13 digits become the 12-digit 012345678905, which keeps
    // its own first zero.
    repository->create(product("  0012345678905 ", "Kibrit"));
    const Json row = productRow(QStringLiteral("012345678905"));
    // An ASSERT, since the lines below index into the row and mean nothing without it.
    ASSERT_FALSE(row.is_null());
    EXPECT_EQ(row["is_active"], 1);
    EXPECT_EQ(row["is_deleted"], 0);
    EXPECT_EQ(row["is_synced"], 0);
    EXPECT_EQ(row["created_at"], row["updated_at"]);
    EXPECT_EQ(outbox(), QStringList { "UPSERT 012345678905" });
    EXPECT_EQ(outboxPayload(QStringLiteral("012345678905"))["name"], "Kibrit");

    // The stored form, its 13-digit form and a decimal spelling must all normalise to the same
    // key.
    for (const char *code : { "012345678905", "0012345678905", "012345678905.0" }) {
        // Caught by hand rather than with EXPECT_THROW so that the message can be read; it quotes
        // the normalised code whichever spelling was given. ADD_FAILURE is reached only when
        // create did not throw.
        try {
            repository->create(product(code, "İkinci"));
            ADD_FAILURE() << code << " was accepted";
        } catch (const DuplicateBarcodeException &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Bu barkod (012345678905) mevcut bir ürünle aynı ürünü "
                                     "temsil ediyor."));
        }
    }
    // The refused attempts carried another name, so an insert-or-replace would show up here as
    // "İkinci".
    EXPECT_EQ(productRow(QStringLiteral("012345678905"))["name"], "Kibrit");
    EXPECT_EQ(count(QStringLiteral("products")), 1);
}

// A switched-off or binned product comes back in its own row: the sales that name it keep doing
// so, which a delete and a fresh insert could not allow with foreign keys on.
TEST_F(CatalogTest, CreateRevivesASwitchedOffOrBinnedProductInItsOwnRow)
{
    gateway.transaction([&] {
        // Seeded under the 13-digit form, which create itself would not store, so the lookup has
        // to match across forms and not only on the exact id.
        addProduct({ .id = "0012345678905",
                     .name = "Çöpteki",
                     .price = 3.0,
                     .sku = "ESKİ-1",
                     .isActive = 0,
                     .isDeleted = 1 });
        addProduct({ .id = "8690000000080", .name = "Kapalı", .isActive = 0 });
    });
    // Gives the deletion columns values, so the null checks further down prove that a revival
    // clears them.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET deleted_at = 'dün', deleted_by = 'u1' "
                                     "WHERE id = '0012345678905'"));
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("0012345678905"), 2);
    addSale(QStringLiteral("s2"), QStringLiteral("completed"), QStringLiteral("8690000000080"), 1);
    // Read before the revival. The other product was inserted later, so a delete and fresh insert
    // would get a higher rowid and fail the comparison below.
    const qint64 binnedRowId
            = gateway.rawQuery(QStringLiteral(
                                       "SELECT rowid FROM products WHERE id = '0012345678905'"))
                      .at(0)["rowid"]
                      .get<qint64>();

    // Asked for under the 12-digit form while the row is stored under 13 digits; create returns
    // the rowid of the row it wrote.
    EXPECT_EQ(repository->create(product("012345678905", "Yeni", 12.5, 4)), binnedRowId);
    repository->create(product("8690000000080", "Yeniden"));

    // Stored under the code its sales name, as the new product and nothing of the old one.
    EXPECT_TRUE(productRow(QStringLiteral("012345678905")).is_null());
    const Json revived = productRow(QStringLiteral("0012345678905"));
    EXPECT_EQ(revived["name"], "Yeni");
    EXPECT_EQ(revived["price"], 12.5);
    // The minor column follows the new price in hundredths: 12.5 becomes 1250.
    EXPECT_EQ(revived["price_minor"], 1250);
    EXPECT_EQ(revived["quantity"], 4);
    EXPECT_EQ(revived["is_active"], 1);
    EXPECT_EQ(revived["is_deleted"], 0);
    EXPECT_EQ(revived["is_synced"], 0);
    // The old row had "ESKİ-1" and the new entity has no sku, so columns the new product leaves
    // unset must be overwritten too.
    EXPECT_TRUE(revived["sku"].is_null());
    EXPECT_TRUE(revived["deleted_at"].is_null());
    EXPECT_TRUE(revived["deleted_by"].is_null());
    // A revived product counts as newly created: its creation time is reset along with the update
    // time.
    EXPECT_EQ(revived["created_at"], revived["updated_at"]);
    EXPECT_EQ(productRow(QStringLiteral("8690000000080"))["name"], "Yeniden");
    EXPECT_EQ(productRow(QStringLiteral("8690000000080"))["is_active"], 1);
    EXPECT_EQ(count(QStringLiteral("products")), 2);
    // Both sale lines survive, so the revival did not take them along through a cascading delete.
    EXPECT_EQ(count(QStringLiteral("sale_items")), 2);
    EXPECT_TRUE(gateway.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).empty());

    // Queued under the stored 13-digit id, not the 12-digit one passed to create; otherwise the
    // server would see a second product.
    EXPECT_EQ(outbox(), QStringList({ "UPSERT 0012345678905", "UPSERT 8690000000080" }));
    EXPECT_EQ(outboxPayload(QStringLiteral("0012345678905"))["name"], "Yeni");
    EXPECT_EQ(outboxPayload(QStringLiteral("0012345678905"))["is_deleted"], 0);
    // Found again under every form of its code, and taken now.
    EXPECT_EQ(repository->getByBarcode(QStringLiteral("012345678905"))->name, "Yeni");
    EXPECT_THROW(repository->create(product("0012345678905")), DuplicateBarcodeException);
}

// Another connection (a second program on the same file) inserts the code and holds its write
// transaction while we create; it commits while we wait for the lock. The check must see its
// product, not replace it.
TEST_F(CatalogTest, TheDuplicateCheckRunsInsideTheWriteTransaction)
{
    count(QStringLiteral("products")); // opens and creates the database
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    // IMMEDIATE takes the write lock at once, so the create below has to wait. Until the commit,
    // no other connection can see the inserted row, and a check made before taking the lock would
    // miss it.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) VALUES "
               "('012345678905', 'Öteki', 5, 3, 'n', 'n')");
    // Runs on the waiting thread itself, which keeps the interleaving fixed without a second
    // thread. Only the first wait commits, as a second COMMIT would throw with no transaction
    // open.
    m_onWait = [&](int waits) {
        if (waits == 1)
            other.exec("COMMIT");
    };
    EXPECT_THROW(repository->create(product("0012345678905", "Bizimki")),
                 DuplicateBarcodeException);
    // Proves that create really met the lock; without a wait the test would not have exercised the
    // race.
    EXPECT_FALSE(m_waits.empty());
    EXPECT_EQ(productRow(QStringLiteral("012345678905"))["name"], "Öteki");
    EXPECT_TRUE(outbox().isEmpty());
}

// A form or quick-price dialog opened before some units were sold must not write its stale
// stock back: only the changed columns are written, and stock moves by the edit's difference.
TEST_F(CatalogTest, AStaleEditKeepsWhatWasSoldAndWhatOthersChanged)
{
    const struct
    {
        const char *name;
        // Whether the version the form was opened with is passed to update, which is what lets it
        // tell changed fields from stale ones.
        bool withLoaded;
        double newPrice;
        Number newQuantity;
        // With a loaded version this is the 7 left after the sale plus the edit's difference from
        // 10: 7 + (12 - 10) = 9, and 7 + (10.5 - 10) = 7.5. Without one it stays 7.
        Number expectedQuantity;
        const char *expectedName;
    } cases[] = {
        // Loaded at 10, 3 sold since, renamed elsewhere meanwhile; the form changes the price.
        { "price only", true, 12.5, 10, 7, "Elsewhere" },
        // The form also raises the stock from 10 to 12: +2 on what is there now.
        { "price and stock", true, 12.5, 12, 9, "Elsewhere" },
        { "weighed stock", true, 10.0, Number(10.5), Number(7.5), "Elsewhere" },
        // Without the loaded version every field is written, but never the stock.
        { "no loaded version", false, 12.5, 10, 7, "Süt" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one product id, so the row of the case before has to go first.
        gateway.execute(QStringLiteral("DELETE FROM products"));
        gateway.transaction([&] {
            addProduct({ .id = "8690000000035", .name = "Süt", .price = 10.0, .quantity = 10 });
        });
        // Copied out before the sale and the rename, so it keeps quantity 10 and the name "Süt" as
        // an open form would.
        const ProductEntity loaded = *repository->findById(QStringLiteral("8690000000035"));
        repository->decreaseStock(loaded.id, 3);
        // Goes round the repository, so the loaded copy knows nothing of the new name.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET name = 'Elsewhere' WHERE id = ?"),
                          { loaded.id });

        ProductEntity edited = loaded;
        edited.price = c.newPrice;
        edited.quantity = c.newQuantity;
        // The second argument is the previous barcode, empty here because the code does not
        // change; the third is the loaded version.
        const qint64 changed = c.withLoaded ? repository->update(edited, std::nullopt, loaded)
                                            : repository->update(edited);
        EXPECT_EQ(changed, 1);
        const ProductEntity stored = *repository->findById(loaded.id);
        EXPECT_EQ(stored.quantity, c.expectedQuantity);
        EXPECT_EQ(stored.price, c.newPrice);
        // In the last case the stale "Süt" overwrites "Elsewhere": without a loaded version update
        // cannot know that the user left the name alone.
        EXPECT_EQ(stored.name, QString::fromUtf8(c.expectedName));
        // The record sent is the product as it now stands.
        const Json payload = outboxPayload(loaded.id);
        EXPECT_EQ(Number(row::number(payload, "quantity", 0)), c.expectedQuantity);
        EXPECT_EQ(payload["name"], c.expectedName);
        EXPECT_EQ(payload["is_synced"], 0);
    }
}

// The result counts product rows changed, so a caller must not read 0 as "nothing was queued".
TEST_F(CatalogTest, AnUpdateOfAMissingProductChangesNothingButIsQueued)
{
    EXPECT_EQ(repository->update(product("8690000000999")), 0);
    EXPECT_EQ(outbox(), QStringList { "UPSERT 8690000000999" });
}

// The id is the key that sale, order and refund lines refer to, so changing it has to move the
// product and those lines together while SQLite enforces the references.
TEST_F(CatalogTest, ABarcodeChangeMovesEveryLineWithForeignKeysOn)
{
    gateway.transaction(
            [&] { addProduct({ .id = "8690000000035", .name = "Süt", .sku = "S-1" }); });
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("8690000000035"), 2);
    addOrder(QStringLiteral("o1"), QStringLiteral("created"), QStringLiteral("8690000000035"), 1);
    gateway.transaction([&] {
        // The refund goes in before its line, which refers to it.
        Json refund = Json::object();
        refund["id"] = "r1";
        refund["sale_id"] = "s1";
        refund["amount"] = 10.0;
        refund["refund_method"] = "cash";
        refund["reason"] = "bozuk";
        refund["created_at"] = "2026-01-04T10:00:00.000";
        gateway.insert(QStringLiteral("refunds"), refund);
        Json line = Json::object();
        line["id"] = "ri1";
        line["refund_id"] = "r1";
        // Must equal the id addSale gave its line, the sale id and the product id joined by a
        // dash.
        line["sale_item_id"] = "s1-8690000000035";
        line["product_id"] = "8690000000035";
        line["quantity"] = 1;
        line["unit_refund_amount"] = 10.0;
        line["subtotal"] = 10.0;
        gateway.insert(QStringLiteral("refund_items"), line);
    });
    // If enforcement were off, the move would succeed in any order of writes and the test would
    // prove nothing.
    ASSERT_EQ(gateway.rawQuery(QStringLiteral("PRAGMA foreign_keys")).at(0)["foreign_keys"], 1);

    const ProductEntity loaded = *repository->findById(QStringLiteral("8690000000035"));
    ProductEntity edited = loaded;
    edited.id = QStringLiteral("8690000000042");
    edited.price = 14.0;
    // The old id says which row to move, while the entity carries the new one.
    EXPECT_EQ(repository->update(edited, loaded.id, loaded), 1);

    EXPECT_TRUE(productRow(QStringLiteral("8690000000035")).is_null());
    const Json moved = productRow(QStringLiteral("8690000000042"));
    // The seeded creation time: a moved product keeps its age, unlike a revived one.
    EXPECT_EQ(moved["created_at"], "2026-01-02T10:00:00.000");
    EXPECT_EQ(moved["price"], 14.0);
    EXPECT_EQ(moved["sku"], "S-1");
    for (const char *table : { "sale_items", "order_items", "refund_items" }) {
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT product_id FROM ") + QLatin1String(table))
                          .at(0)["product_id"],
                  "8690000000042")
                << table;
    }
    EXPECT_TRUE(gateway.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).empty());
    // The id is also the key of the queued record, so a move is sent as a deletion of the old code
    // and an upsert of the new.
    EXPECT_EQ(outbox(), QStringList({ "DELETE 8690000000035", "UPSERT 8690000000042" }));
    EXPECT_EQ(outboxPayload(QStringLiteral("8690000000035"))["is_deleted"], 1);
    // The open order took the new price.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT unit_price FROM order_items"))
                      .at(0)["unit_price"],
              14.0);
}

TEST_F(CatalogTest, ABarcodeChangeToACodeInUseIsRefusedBeforeAnyWrite)
{
    gateway.transaction([&] {
        addProduct({ .id = "012345678905", .name = "Bir" });
        addProduct({ .id = "8690000000042", .name = "İki" });
    });
    try {
        repository->update(product("0012345678905", "İki"), QStringLiteral("8690000000042"));
        ADD_FAILURE() << "accepted";
    } catch (const DuplicateBarcodeException &e) {
        // The message quotes the code as typed, with 13 digits, where create quotes the normalised
        // one.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Bu barkod kodu (0012345678905) zaten başka bir üründe "
                                 "kullanılıyor."));
    }
    EXPECT_FALSE(productRow(QStringLiteral("8690000000042")).is_null());
    // Nothing is queued for either product, so the refusal comes before the outbox is touched.
    EXPECT_TRUE(outbox().isEmpty());
    // Its own other form is no other product.
    EXPECT_EQ(repository->update(product("0012345678905", "Bir"), QStringLiteral("012345678905")),
              1);
    // An update stores the code in the form it was given, so the row now sits under 13 digits
    // although create would have shortened it.
    EXPECT_FALSE(productRow(QStringLiteral("0012345678905")).is_null());
}

TEST_F(CatalogTest, APriceChangeRepricesOnlyOpenOrders)
{
    gateway.transaction([&] { addProduct({ .id = "p1", .name = "Un", .price = 10.0 }); });
    gateway.transaction([&] { addProduct({ .id = "p2", .name = "Tuz", .price = 3.0 }); });
    const struct
    {
        const char *order;
        const char *status;
        double unitPrice;
        // Open orders are summed again over all their lines: 2 × 12 + 1 × 3 = 27. Closed ones keep
        // the 0 they were stored with, which shows that their total was not recomputed either.
        double total;
    } cases[] = {
        { "o-created", "created", 12.0, 2 * 12.0 + 3.0 },
        { "o-preparing", "preparing", 12.0, 2 * 12.0 + 3.0 },
        { "o-ready", "ready", 12.0, 2 * 12.0 + 3.0 },
        { "o-delivered", "delivered", 10.0, 0.0 },
        { "o-cancelled", "cancelled", 10.0, 0.0 },
    };
    for (const auto &c : cases) {
        addOrder(QString::fromUtf8(c.order), QString::fromUtf8(c.status), QStringLiteral("p1"), 2);
        // The second line of the same order, for a product whose price stays 3; a total built from
        // the repriced line alone would come to 24.
        addOrder(QString::fromUtf8(c.order),
                 QString::fromUtf8(c.status),
                 QStringLiteral("p2"),
                 1,
                 3.0);
    }
    ProductEntity edited = *repository->findById(QStringLiteral("p1"));
    edited.price = 12.0;
    repository->update(edited);
    for (const auto &c : cases) {
        const Json line = gateway.rawQuery(QStringLiteral("SELECT unit_price FROM order_items "
                                                          "WHERE order_id = ? AND "
                                                          "product_id = 'p1'"),
                                           { c.order })
                                  .at(0);
        EXPECT_EQ(line["unit_price"], c.unitPrice) << c.order;
        const Json order
                = gateway.rawQuery(
                                 QStringLiteral(
                                         "SELECT total_amount, is_synced FROM orders WHERE id = ?"),
                                 { c.order })
                          .at(0);
        EXPECT_EQ(row::real(order, "total_amount"), c.total) << c.order;
    }
}

// An open order's stored total is net of its discount and in whole kuruş, as the order computes
// it; an edit that leaves the price alone leaves every order alone.
TEST_F(CatalogTest, RepricedOpenOrdersKeepTheirDiscountInWholeKurus)
{
    const struct
    {
        const char *order;
        double quantity;
        double discount;
        // Expected at the new price of 0.10, never below zero: 3 × 10 kuruş less 5 is 25, and 10
        // kuruş less a discount of 500 gives 0.
        double total;
    } cases[] = {
        { "three-tenths", 3, 0.05, 0.25 }, // 3 × 0.10 is 0.30000000000000004 as a real
        { "no-discount", 7, 0.0, 0.70 },
        { "discount-beyond-the-sum", 1, 5.0, 0.0 },
        { "weighed", 0.333, 0.0, 0.03 }, // 0.0333 rounds to 3 kuruş
    };
    gateway.transaction([&] { addProduct({ .id = "p1", .name = "Şeker", .price = 1.0 }); });
    for (const auto &c : cases) {
        addOrder(QString::fromUtf8(c.order),
                 QStringLiteral("created"),
                 QStringLiteral("p1"),
                 c.quantity,
                 1.0);
        // Marked as synced so that any later write to the order shows as a drop to 0.
        gateway.rawUpdate(QStringLiteral("UPDATE orders SET discount_amount = ?, is_synced = 1 "
                                         "WHERE id = ?"),
                          { c.discount, c.order });
    }
    // Queries afresh on each call, so the same lambda serves before and after the price change.
    const auto order = [&](const char *id) {
        return gateway
                .rawQuery(QStringLiteral("SELECT total_amount, is_synced, updated_at FROM "
                                         "orders WHERE id = ?"),
                          { id })
                .at(0);
    };

    // A new name, the same price: nothing to reprice.
    ProductEntity edited = *repository->findById(QStringLiteral("p1"));
    edited.name = QStringLiteral("Toz Şeker");
    repository->update(edited);
    for (const auto &c : cases) {
        EXPECT_EQ(order(c.order)["is_synced"], 1) << c.order;
        EXPECT_EQ(order(c.order)["updated_at"], "2026-01-03T10:00:00.000") << c.order;
    }

    // The same entity is edited on, so this update carries the new name as well as the price drop
    // from 1.00 to 0.10.
    edited.price = 0.10;
    repository->update(edited);
    for (const auto &c : cases) {
        // Compared exactly on purpose: a total left with floating-point residue from the
        // multiplication would fail.
        EXPECT_EQ(order(c.order)["total_amount"].get<double>(), c.total) << c.order;
        EXPECT_EQ(order(c.order)["is_synced"], 0) << c.order;
    }
}

TEST_F(CatalogTest, ACategoryRenameFoldsTurkishLettersAndMovesAllInOneWrite)
{
    const struct
    {
        const char *id;
        const char *category;
        int isActive;
        // Whether the rename should reach the product: it needs an equal folded category, not just
        // a shared beginning, and an active row.
        bool moves;
    } cases[] = {
        { "a", "İçecek", 1, true },   { "b", "İÇECEK", 1, true },
        { "c", "içecek", 1, true },   { "d", "ICECEK", 1, true }, // typed without Turkish letters
        { "e", " içecek ", 1, true }, { "f", "İçecekler", 1, false },
        { "g", "Içecek", 1, true }, // dotless capital: ı folds to i as well
        { "h", "İçecek", 0, false }, // switched off: not in the list the user renames
    };
    gateway.transaction([&] {
        for (const auto &c : cases)
            addProduct(
                    { .id = c.id, .name = "Ürün", .category = c.category, .isActive = c.isActive });
    });
    // One product differs in rate and one in stock, so a rename that wrote defaults over other
    // columns would be noticed.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET vat = 8 WHERE id = 'c'"));
    gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = 3 WHERE id = 'a'"));

    {
        // Scoped to this block so that it counts the commits of the rename alone, not those of the
        // seeding above.
        const CommitLog log(gateway.connection());
        EXPECT_EQ(repository->renameCategory(
                          QStringLiteral("içecek"), QStringLiteral("Soğuk İçecek"), std::nullopt),
                  6);
        // Six products and their outbox rows share a single commit, so a failure cannot leave the
        // category half renamed.
        EXPECT_EQ(log.commits.size(), 1u);
    }

    QStringList moved;
    for (const auto &c : cases) {
        const Json row = productRow(QString::fromUtf8(c.id));
        EXPECT_EQ(row["category"], c.moves ? "Soğuk İçecek" : c.category) << c.id;
        // Collected in id order, which is why the outbox is sorted before the comparison below.
        if (c.moves)
            moved.push_back(QStringLiteral("UPSERT ") + QString::fromUtf8(c.id));
    }
    EXPECT_EQ(productRow(QStringLiteral("c"))["vat"], 8); // no rate given: each keeps its own
    EXPECT_EQ(productRow(QStringLiteral("a"))["quantity"], 3);
    EXPECT_EQ(sorted(outbox()), moved);
    EXPECT_EQ(outboxPayload(QStringLiteral("a"))["category"], "Soğuk İçecek");
    // The queued record carries the stored stock, not a value from before it was changed.
    EXPECT_EQ(outboxPayload(QStringLiteral("a"))["quantity"], 3);

    // With a rate, the rate moves too; a name nothing carries moves nothing.
    EXPECT_EQ(repository->renameCategory(
                      QStringLiteral("SOĞUK İÇECEK"), QStringLiteral("İçecek"), 20),
              6);
    EXPECT_EQ(productRow(QStringLiteral("c"))["vat"], 20);
    EXPECT_EQ(outboxPayload(QStringLiteral("c"))["vat"], 20);
    EXPECT_EQ(repository->renameCategory(QStringLiteral("Yok"), QStringLiteral("Var"), 1), 0);
}

TEST_F(CatalogTest, StockMovesHaveNoFloorAndFindTheStoredForm)
{
    gateway.transaction([&] {
        addProduct({ .id = "012345678905", .name = "Adet", .quantity = 2 });
        addProduct({ .id = "p-kg", .name = "Kilo", .quantity = 1.5, .saleType = "weighed" });
        addProduct({ .id = "p-off", .name = "Kapalı", .quantity = 1, .isActive = 0 });
    });
    repository->decreaseStock(QStringLiteral("012345678905"), 5);
    // There were 2 in stock and 5 are taken: 2 - 5 = -3, not clamped to 0.
    EXPECT_EQ(productRow(QStringLiteral("012345678905"))["quantity"], -3); // stays an integer
    repository->increaseStock(QStringLiteral("0012345678905"), 4); // the 13-digit form of it
    EXPECT_EQ(productRow(QStringLiteral("012345678905"))["quantity"], 1);
    repository->decreaseStock(QStringLiteral("p-kg"), 0.25);
    EXPECT_EQ(productRow(QStringLiteral("p-kg"))["quantity"], 1.25);
    // A switched-off product still has its stock moved: 1 - 1 = 0.
    repository->decreaseStock(QStringLiteral("p-off"), 1);
    EXPECT_EQ(productRow(QStringLiteral("p-off"))["quantity"], 0);
    repository->decreaseStock(QStringLiteral("missing"), 1); // nothing, no error
    EXPECT_EQ(productRow(QStringLiteral("p-kg"))["is_synced"], 0);
    // Every move queues its product once while it waits; nothing for a product not stored.
    EXPECT_EQ(outbox(),
              (QStringList { QStringLiteral("UPSERT 012345678905"),
                             QStringLiteral("UPSERT p-kg"),
                             QStringLiteral("UPSERT p-off") }));
    // What is queued is the stored row as the product's record, to the text: whole stock stays
    // a whole number, a weighed one keeps its fraction.
    for (const char *id : { "012345678905", "p-kg", "p-off" }) {
        SCOPED_TRACE(id);
        const Json payload = outboxPayload(QString::fromLatin1(id));
        // Built from the stored row by way of the entity, so the payload must have the same fields
        // in the same form. The sync flag and update time are then set by hand, which leaves the
        // time out of the comparison.
        Json expected = ProductEntity::fromMap(productRow(QString::fromLatin1(id))).toMap();
        expected["is_synced"] = 0;
        expected["updated_at"] = payload["updated_at"];
        // As text, 1 and 1.0 differ, where a comparison of numbers would call them equal.
        EXPECT_EQ(json::dump(payload), json::dump(expected));
    }
}

// Repository writes made inside a caller's transaction have to join it: if create or decreaseStock
// committed by itself, its rows would outlive the exception.
TEST_F(CatalogTest, AFailedCallerTransactionTakesTheProductAndItsOutboxRowBack)
{
    EXPECT_THROW(gateway.transaction([&] {
        repository->create(product("8690000000035", "Süt"));
        repository->decreaseStock(QStringLiteral("8690000000035"), 1);
        // Thrown after both writes have succeeded, so only the rollback of the outer transaction
        // can remove them.
        throw StateError(QStringLiteral("sonraki adım başarısız"));
    }),
                 StateError);
    EXPECT_EQ(count(QStringLiteral("products")), 0);
    EXPECT_TRUE(outbox().isEmpty());
}

} // namespace
} // namespace korvane::test
