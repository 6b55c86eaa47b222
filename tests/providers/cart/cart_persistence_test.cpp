/*
 * Checks how a sales cart is written to the preferences and read back. The first tests put damaged
 * or partial texts straight into a store and look at what loading makes of them; the next ones
 * send whole carts through the service and compare the result, down to the exact saved text. The
 * last two interrupt a save, once with a store that refuses writes and once by killing a real
 * process, and require that what remains is one complete cart. Their carts differ in the fields
 * compared, so a mixture of two saves cannot pass as either.
 */
#include "infrastructure/sales/cart_persistence_service.h"

#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/json_file_preferences.h"

#include "platform/json/json.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvane {
namespace {

using test::waitUntil;

// The id is read as UTF-8 because one test uses an id with a letter outside ASCII. The name is
// built from the id, so two products of different ids also differ in name.
ProductEntity cartProduct(const char *id, double price)
{
    ProductEntity product;
    product.id = QString::fromUtf8(id);
    product.name = QStringLiteral("Ürün ") + product.id;
    product.price = price;
    return product;
}

// Builds a one-line cart whose product, quantity key and idempotency key all derive from the id,
// so that two such carts can be told apart. The id is read as Latin-1 here but as UTF-8 in
// cartProduct, so it has to be plain ASCII for the two to agree.
SalesFlowState cartOf(const char *productId, qint64 quantity, SalesFlowStatus status)
{
    SalesFlowState cart;
    cart.cartQuantities.set(QString::fromLatin1(productId), quantity);
    cart.cartProducts.set(QString::fromLatin1(productId), cartProduct(productId, 12.5));
    cart.paymentMethod = QStringLiteral("karma");
    cart.paidAmount = 7.5;
    cart.karmaCard = 2.5;
    cart.status = status;
    cart.idempotencyKey = QStringLiteral("key-") + QString::fromLatin1(productId);
    return cart;
}

// A store that counts its writes and, like a disk filling up or a process dying, stops after a
// number of them.
class FlakyPreferences final : public JsonObjectPreferences
{
public:
    int writes = 0;
    // Minus one switches the limit off, zero refuses the next write, and a positive number counts
    // down to zero. With 2, two writes succeed and the third throws.
    int writesLeft = -1; // none: no limit

protected:
    // Throws before counting, so the counter holds completed writes only. The object passed in is
    // not kept: whatever a test loads afterwards comes from the values the base class holds.
    void persist(const Json &) override
    {
        if (writesLeft == 0)
            throw PreferencesWriteError("disk full");
        if (writesLeft > 0)
            --writesLeft;
        ++writes;
    }
};

TEST(CartPersistenceService, QuantitiesLoadByTheTable)
{
    struct Case
    {
        const char *stored;
        // A list of pairs and not a map, so the order of the lines is compared as well.
        std::vector<std::pair<QString, qint64>> loaded;
    };
    // In the first row 2.7 is cut to 2 and the text "3" is taken as a number, while zero, a
    // negative number, a word and a boolean each lose their line. A list in place of an object, or
    // a text that breaks off, gives an empty cart without an exception.
    const Case cases[] = {
        { R"({"a":2.7,"b":"3","c":0,"d":-2,"e":"x","f":true,"g":5})",
          { { "a", 2 }, { "b", 3 }, { "g", 5 } } },
        { R"([1,2])", {} },
        { R"({"a":)", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        auto prefs = std::make_shared<InMemoryPreferences>();
        prefs->setString(QStringLiteral("korvane_cart_quantities"), QString::fromLatin1(c.stored));
        EXPECT_EQ(CartPersistenceService(prefs).loadCart().cartQuantities.entries(), c.loaded);
    }
}

TEST(CartPersistenceService, BadPartsFallBackToTheirDefaults)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    // Both lines have a usable quantity, but p2 has a number where its product should be. Parts
    // are judged one by one: the cart loads with two quantities and a single product, so a
    // quantity may come without its product.
    prefs->setString(QStringLiteral("korvane_cart_quantities"),
                     QStringLiteral(R"({"p1":1,"p2":2})"));
    prefs->setString(QStringLiteral("korvane_cart_products"),
                     QStringLiteral(R"({"p1":{"id":"p1","name":"Çay","price":4.5},"p2":7})"));
    prefs->setString(QStringLiteral("korvane_cart_customer"), QStringLiteral("{not json"));
    // 12.345 is 1234.5 kuruş and becomes 1235, and 0.005 is half a kuruş and becomes 1. Cutting
    // off the fraction would give 1234 and 0.
    prefs->setDouble(QStringLiteral("korvane_cart_paid_amount"), 12.345);
    prefs->setDouble(QStringLiteral("korvane_cart_discount_amount"), 0.005);

    const SavedCart cart = CartPersistenceService(prefs).loadCart();
    EXPECT_EQ(cart.cartQuantities.size(), 2);
    ASSERT_EQ(cart.cartProducts.size(), 1);
    EXPECT_EQ(cart.cartProducts.find(QStringLiteral("p1"))->name, QStringLiteral("Çay"));
    EXPECT_FALSE(cart.selectedCustomer);
    // No method, status or key was stored, so these are the defaults: cash, idle and an empty key.
    EXPECT_EQ(cart.paymentMethod, QStringLiteral("cash"));
    // Without the kuruş keys they come from the real amounts, halves away from zero.
    EXPECT_EQ(cart.paidAmountCents, 1235);
    EXPECT_EQ(cart.discountAmountCents, 1);
    EXPECT_EQ(cart.fsmStatus, QStringLiteral("idle"));
    EXPECT_EQ(cart.idempotencyKey, QString());
    EXPECT_DOUBLE_EQ(cart.karmaCard, 0.0);
}

TEST(CartPersistenceService, ACartRoundTripsThroughTheFileAndLeavingKarmaDropsItsKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    SalesFlowState cart = cartOf("p1", 3, SalesFlowStatus::paymentPending);
    CustomerEntity customer;
    customer.id = QStringLiteral("c1");
    customer.name = QStringLiteral("AYŞE");
    cart.selectedCustomer = customer;
    // Saved through one store object and loaded through another on the same path, so the values
    // must have gone through the file and cannot come from memory.
    CartPersistenceService(std::make_shared<JsonFilePreferences>(path)).saveCart(cart);

    auto reopened = std::make_shared<JsonFilePreferences>(path);
    const SavedCart loaded = CartPersistenceService(reopened).loadCart();
    EXPECT_EQ(loaded.cartQuantities.entries(), cart.cartQuantities.entries());
    EXPECT_EQ(loaded.cartProducts.find(QStringLiteral("p1"))->price, 12.5);
    ASSERT_TRUE(loaded.selectedCustomer);
    EXPECT_EQ(loaded.selectedCustomer->name, QStringLiteral("AYŞE"));
    EXPECT_EQ(loaded.paymentMethod, QStringLiteral("karma"));
    EXPECT_DOUBLE_EQ(loaded.karmaCard, 2.5);
    EXPECT_EQ(loaded.fsmStatus, QStringLiteral("paymentPending"));
    EXPECT_EQ(loaded.idempotencyKey, QStringLiteral("key-p1"));
    // This cart has a customer and a mixed payment, the fullest form saved in this test; the count
    // is the reference for the smaller one below.
    EXPECT_EQ(reopened->keys().size(), 15);

    cart.paymentMethod = QStringLiteral("cash");
    cart.selectedCustomer.reset();
    CartPersistenceService(reopened).saveCart(cart);
    // Six keys fewer than before: what belongs to the customer and to the mixed payment is
    // removed, not left behind with old values. The cart object itself still holds a card part of
    // 2.5, but since its method is cash that part is not saved, and loading gives 0.
    EXPECT_EQ(reopened->keys().size(), 9);
    EXPECT_DOUBLE_EQ(CartPersistenceService(reopened).loadCart().karmaCard, 0.0);

    CartPersistenceService(reopened).clearCart();
    // A newly opened store reads the file again, which shows that the keys are gone from the disk
    // and not just from the open store.
    EXPECT_TRUE(JsonFilePreferences(path).keys().isEmpty());
}

// A save writes again only the lines that changed since the last one and puts the rest together
// from what it kept: whatever changed in a line, one field of its product or its place, the saved
// texts must be those of the whole cart encoded at once.
TEST(CartPersistenceService, EverySaveHoldsTheWholeCartAsEncodedAtOnce)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    // One service is used for all the saves, because the lines it kept from the previous save are
    // what is being tested. A new service for each save would have nothing to reuse.
    CartPersistenceService service(prefs);
    SalesFlowState cart;
    // The middle id holds a quote and a letter outside ASCII, so it needs escaping as a JSON key.
    // Standing between two others, it also has a neighbour on each side to be joined with
    // correctly.
    for (const char *id : { "a", "b\"ç", "c" }) {
        cart.cartQuantities.set(QString::fromUtf8(id), 2);
        cart.cartProducts.set(QString::fromUtf8(id), cartProduct(id, 10.0));
    }
    const QString changed = QString::fromUtf8("b\"ç");
    // Changes a copy of the product and stores it again under the same id; the edits below go
    // through this, so one field differs from the previous save and the other lines stay as they
    // were.
    const auto editLine = [&](const std::function<void(ProductEntity &)> &edit) {
        ProductEntity product = *cart.cartProducts.find(changed);
        edit(product);
        cart.cartProducts.set(changed, product);
    };
    // The changes build on one another and their order matters: the line added back at the end is
    // the one removed just before. The first entry changes nothing and so covers the first save,
    // when the service has kept no line yet.
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        { "nothing",
          [] {
          } },
        { "name",
          [&] {
              editLine([](ProductEntity &p) { p.name += QStringLiteral(" \"2\""); });
          } },
        { "description",
          [&] {
              editLine([](ProductEntity &p) { p.description = QStringLiteral("d"); });
          } },
        { "price",
          [&] {
              editLine([](ProductEntity &p) { p.price = 10.5; });
          } },
        { "price to minus zero",
          [&] {
              // Minus zero compares equal to zero but has a sign that its text can show, so the
              // saved line must carry what toMap gives for exactly this value.
              editLine([](ProductEntity &p) { p.price = -0.0; });
          } },
        { "purchase price",
          [&] {
              editLine([](ProductEntity &p) { p.purchasePrice = 3.25; });
          } },
        { "stock as a real of the same value",
          [&] {
              // The number stays equal while its kind changes to a real, which can alter its text.
              // Deciding by value alone whether the line changed could leave the old text in
              // place.
              editLine([](ProductEntity &p) { p.quantity = Number(p.quantity.toDouble()); });
          } },
        { "minimum stock",
          [&] {
              editLine([](ProductEntity &p) { p.minStock = 6; });
          } },
        { "brand",
          [&] {
              editLine([](ProductEntity &p) { p.brand = QStringLiteral("B"); });
          } },
        { "unit",
          [&] {
              editLine([](ProductEntity &p) { p.unit = QStringLiteral("paket"); });
          } },
        { "shelf",
          [&] {
              editLine([](ProductEntity &p) { p.shelfCode = QStringLiteral("R1"); });
          } },
        { "category",
          [&] {
              editLine([](ProductEntity &p) { p.category = QStringLiteral("Çay"); });
          } },
        { "tax rate",
          [&] {
              editLine([](ProductEntity &p) { p.vat = 18; });
          } },
        { "empty picture",
          [&] {
              editLine([](ProductEntity &p) { p.imageUrl = QString(); });
          } },
        { "sale type",
          [&] {
              editLine([](ProductEntity &p) { p.saleType = QStringLiteral("weighed"); });
          } },
        { "minimum weight",
          [&] {
              editLine([](ProductEntity &p) { p.minimumWeightGrams = 50; });
          } },
        { "origin",
          [&] {
              editLine([](ProductEntity &p) { p.origin = QStringLiteral("İTALYA"); });
          } },
        { "the line scanned again, last",
          [&] {
              // Copied first, because find points into the map that moveToEnd is about to
              // rearrange. Quantities and products are moved together so that both keep the same
              // order of lines.
              const ProductEntity product = *cart.cartProducts.find(changed);
              cart.cartQuantities.moveToEnd(changed, 3);
              cart.cartProducts.moveToEnd(changed, product);
          } },
        { "a line removed",
          [&] {
              cart.cartQuantities.remove(QStringLiteral("a"));
              cart.cartProducts.remove(QStringLiteral("a"));
          } },
        { "and added back",
          [&] {
              // The line returns with quantity 1 and price 4 instead of 2 and 10, so a text kept
              // from before its removal would show up in the comparison.
              cart.cartQuantities.set(QStringLiteral("a"), 1);
              cart.cartProducts.set(QStringLiteral("a"), cartProduct("a", 4.0));
          } },
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        service.saveCart(cart);
        // The expected texts are encoded from scratch out of the whole cart, in the order of its
        // lines and without the service, so nothing kept from earlier saves can reach them.
        Json products = Json::object();
        for (const auto &[id, product] : cart.cartProducts.entries())
            products[id.toStdString()] = product.toMap();
        Json quantities = Json::object();
        for (const auto &[id, quantity] : cart.cartQuantities.entries())
            quantities[id.toStdString()] = quantity;
        EXPECT_EQ(prefs->getString(QStringLiteral("korvane_cart_products")),
                  QString::fromStdString(json::dump(products)));
        EXPECT_EQ(prefs->getString(QStringLiteral("korvane_cart_quantities")),
                  QString::fromStdString(json::dump(quantities)));
    }
}

// A save is one write of the store: when the store stops part way (a full disk, or the process
// killed before the new file replaces the old), the saved cart is the previous one or the new
// one, never keys of both.
TEST(CartPersistenceService, AnInterruptedSaveLeavesOneWholeCart)
{
    // Compares the five parts in which the two carts below differ: line, method, card part, status
    // and key. A saved cart made of both would therefore match neither. The paid amount is 7.5 in
    // both carts and would tell nothing.
    const auto sameCart = [](const SavedCart &a, const SalesFlowState &b) {
        return a.cartQuantities.entries() == b.cartQuantities.entries()
                && a.paymentMethod == b.paymentMethod && a.karmaCard == b.karmaCard
                && a.fsmStatus == salesFlowStatusName(b.status)
                && a.idempotencyKey == b.idempotencyKey;
    };
    const SalesFlowState old = cartOf("old", 1, SalesFlowStatus::paymentPending);
    SalesFlowState fresh = cartOf("new", 4, SalesFlowStatus::processing);
    fresh.paymentMethod = QStringLiteral("cash");
    fresh.karmaCard = 0.0;

    // Going through the limits one by one would cut a save that wrote its keys separately
    // somewhere in the middle for one of the small values. As a save is one write, only the limit
    // 0 can stop it.
    for (int writesLeft = 0; writesLeft < 16; ++writesLeft) {
        SCOPED_TRACE(writesLeft);
        auto prefs = std::make_shared<FlakyPreferences>();
        CartPersistenceService service(prefs);
        service.saveCart(old);
        // Checked before the limit is set, so the old cart is known to be stored completely, and
        // in a single write.
        EXPECT_EQ(prefs->writes, 1);
        prefs->writesLeft = writesLeft;
        try {
            service.saveCart(fresh);
        } catch (const PreferencesWriteError &) { }
        const SavedCart kept = service.loadCart();
        // With no write left the new cart was refused, and the same store object must give the old
        // one again: a failed write may not leave the new values in its memory either.
        EXPECT_TRUE(sameCart(kept, writesLeft == 0 ? old : fresh));
        // Removing the cart follows the same rule: when the write is refused, the cart stays as it
        // was, with none of its keys missing.
        prefs->writesLeft = 0;
        EXPECT_THROW(service.clearCart(), PreferencesWriteError);
        EXPECT_TRUE(sameCart(service.loadCart(), writesLeft == 0 ? old : fresh));
    }
}

// The same with a real process killed (SIGKILL) at a random moment while it saves carts to the
// file store: the file it leaves loads as one whole cart.
TEST(CartPersistenceService, AProcessKilledWhileSavingLeavesOneWholeCart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    // A fixed seed repeats the same series of delays, each below 20 milliseconds, in every run;
    // the point the other process has reached by then still varies.
    QRandomGenerator random(17);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The file of the previous round has to go, or the wait for its existence would end before
        // this round's process had saved anything.
        QFile::remove(path);
        QProcess driver;
        // The output is thrown away so that the process cannot stall on a pipe nobody reads.
        driver.setStandardOutputFile(QProcess::nullDevice());
        driver.start(QStringLiteral(KORVANE_CART_SAVE_DRIVER_PATH),
                     { path, QStringLiteral("1000000") });
        ASSERT_TRUE(driver.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }, 20'000));
        // Only where the kill lands is random; what the file must hold is not.
        QThread::usleep(random.bounded(20'000));
        driver.kill();
        // The process has to be gone before the file is opened, otherwise it might still replace
        // it during the checks.
        driver.waitForFinished(10'000);

        const SavedCart cart
                = CartPersistenceService(std::make_shared<JsonFilePreferences>(path)).loadCart();
        // An assertion that ends the test, because front() below must not be called on an empty
        // list.
        ASSERT_EQ(cart.cartQuantities.size(), 1);
        const QString id = cart.cartQuantities.entries().front().first;
        // The number behind the first letter of the product id tells which save this is, and the
        // other fields have to follow from it. For 7 that means quantity 8, key "k7", 7 paid,
        // status failed and a mixed payment with 7 by card; for 8 it means quantity 9,
        // paymentPending and cash with a card part of 0.
        const qint64 n = id.mid(1).toLongLong();
        EXPECT_EQ(cart.cartQuantities.entries().front().second, n + 1);
        EXPECT_TRUE(cart.cartProducts.find(id));
        EXPECT_EQ(cart.idempotencyKey, QStringLiteral("k%1").arg(n));
        EXPECT_DOUBLE_EQ(cart.paidAmount, static_cast<double>(n));
        EXPECT_EQ(cart.fsmStatus,
                  n % 2 ? QStringLiteral("failed") : QStringLiteral("paymentPending"));
        EXPECT_EQ(cart.paymentMethod, n % 2 ? QStringLiteral("karma") : QStringLiteral("cash"));
        EXPECT_DOUBLE_EQ(cart.karmaCard, n % 2 ? static_cast<double>(n) : 0.0);
    }
}

} // namespace
} // namespace korvane
