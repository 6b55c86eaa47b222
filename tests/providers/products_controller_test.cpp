/*
 * Drives the two product list controllers, the products screen's and the sales counter's, against
 * a real SQLite catalogue and checks paging, filters, edits, audit records and reloads. A
 * recording repository sits between the controllers and the catalogue, so a test can see which
 * pages were asked for and make one of them fail. Loads run asynchronously: a test changes a
 * setting or starts a task, waits for it to settle, then reads the state. Stock changes made
 * directly on the repository or by raw SQL stand for other desks, and the controllers learn of
 * them through a reload or an event.
 */
#include "providers/catalog/product_providers.h"

#include "domain/events/stock_changed_event.h"
#include "infrastructure/repositories/catalog/catalog_fixture.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/settled_holder.h"

#include <cmath>
#include <limits>

namespace korvane {
namespace {

using test::awaitTask;
using test::processEvents;
using test::waitUntil;

// The real catalogue, with every page request written down.
class RecordingRepository final : public IProductRepository
{
public:
    // One findFiltered call as it arrived. A missing query is kept as an empty string, so the two
    // cannot be told apart here.
    struct PageRequest
    {
        int offset;
        int limit;
        QString query;
    };

    explicit RecordingRepository(std::shared_ptr<IProductRepository> inner)
        : m_inner(std::move(inner))
    { }

    qint64 count() override { return m_inner->count(); }
    qint64 create(const ProductEntity &p) override { return m_inner->create(p); }
    using IProductRepository::update;
    // Overriding one update overload hides the others of that name, which is why the using
    // declaration above brings the interface's overloads back into view.
    qint64 update(const ProductEntity &p,
                  const std::optional<QString> &oldId,
                  const std::optional<ProductEntity> &loaded) override
    {
        return m_inner->update(p, oldId, loaded);
    }
    int
    renameCategory(const QString &oldName, const QString &newName, std::optional<int> vat) override
    {
        return m_inner->renameCategory(oldName, newName, vat);
    }
    bool exists(const QString &id) override { return m_inner->exists(id); }
    std::optional<ProductEntity> findById(const QString &id) override
    {
        return m_inner->findById(id);
    }
    QList<ProductEntity> findAll() override { return m_inner->findAll(); }
    std::optional<ProductEntity> getByBarcode(const QString &b) override
    {
        return m_inner->getByBarcode(b);
    }
    QList<ProductEntity> searchByName(const QString &q) override
    {
        return m_inner->searchByName(q);
    }
    void decreaseStock(const QString &id, double q) override { m_inner->decreaseStock(id, q); }
    void increaseStock(const QString &id, double q) override { m_inner->increaseStock(id, q); }
    QList<ProductEntity> getLowStockProducts(int t) override
    {
        return m_inner->getLowStockProducts(t);
    }
    QStringList getCategories() override { return m_inner->getCategories(); }
    ProductInventorySummary getInventorySummary() override
    {
        return m_inner->getInventorySummary();
    }
    QList<ProductEntity> findFiltered(const std::optional<QString> &category,
                                      int limit,
                                      int offset,
                                      const std::optional<QString> &query,
                                      const std::optional<QString> &stockFilter,
                                      const std::optional<QString> &sortBy) override
    {
        // Written down before the failure check, so a request that is made to fail still counts as
        // asked for.
        pages.push_back({ offset, limit, query.value_or(QString()) });
        if (failAtOffset && *failAtOffset == offset)
            throw std::runtime_error("disk I/O error");
        return m_inner->findFiltered(category, limit, offset, query, stockFilter, sortBy);
    }

    std::vector<PageRequest> pages;
    // While set, each page request at exactly this offset throws; other offsets go through.
    // Setting 150 lets the first page load and breaks the second.
    std::optional<int> failAtOffset;

private:
    std::shared_ptr<IProductRepository> m_inner;
};

// Each test gets its own container, with the recording repository as its product repository. Syncs
// end in a counter, and the API client points at the local machine so that no test depends on a
// server.
class ProductsControllerTest : public test::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // A separate repository object over the same database, so rows written through the
        // fixture's own gateway are what the controllers read.
        recording = std::make_shared<RecordingRepository>(std::make_shared<SqliteProductRepository>(
                std::make_shared<DbGatewayImpl>(database)));
        box = std::make_unique<Container>(std::vector {
                ownDatabase(),
                productRepositoryProvider.overrideWithValue(recording),
                syncTriggerProvider.overrideWithValue(
                        std::make_shared<SyncTrigger>([this] { ++syncRequests; })),
                apiClientProvider.overrideWithValue(
                        std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))),
        });
    }

    void TearDown() override
    {
        // Released from the outside in: the container holds the recording repository and works on
        // the database, so both must outlast it and the base teardown comes last.
        box.reset();
        recording.reset();
        CatalogTest::TearDown();
    }

    // The holder of `p` once its current load has ended.
    template<class Holder>
    std::shared_ptr<Holder> settled(const Provider<Holder> &p)
    {
        // Reads the provider anew, so after a setting has changed this returns the rebuilt holder
        // and not one the test kept from before.
        return test::settled(*box, p);
    }

    template<class Setting, class Value>
    void set(const Provider<Setting> &p, Value value)
    {
        box->read(p)->setState(std::move(value));
    }

    static QStringList listed(const ProductsController &holder)
    {
        // Takes the value without a check, so the holder must have loaded first; call settled() or
        // await the load before this.
        return ids(holder.state().value());
    }

    void seedNumbered(int count)
    {
        // One transaction keeps large seeds quick. Numbering starts at 10000 so that the names
        // have the same width and sort by name in number order; with plain numbers "Ürün 10" would
        // come before "Ürün 9".
        gateway.transaction([&] {
            for (int i = 0; i < count; ++i) {
                const QByteArray id = "p" + QByteArray::number(10000 + i);
                const QByteArray name = "Ürün " + QByteArray::number(10000 + i);
                addProduct({ .id = id.constData(), .name = name.constData() });
            }
        });
    }

    Rows auditEvents()
    {
        // Ordered by rowid, so back() is the event written last.
        return gateway.rawQuery(QStringLiteral(
                "SELECT event_type, entity_id, old_value, new_value, notes FROM audit_events "
                "ORDER BY rowid"));
    }

    Json lastAuditLog()
    {
        const Rows rows = gateway.rawQuery(QStringLiteral(
                "SELECT action, details FROM audit_logs ORDER BY rowid DESC LIMIT 1"));
        // Null when nothing was logged. Otherwise the details column, stored as JSON text, is
        // parsed into the entry so that tests can reach into it by key.
        if (rows.empty())
            return Json();
        Json entry = Json::object();
        entry["action"] = rows.front()["action"];
        entry["details"] = *json::parse(row::text(rows.front(), "details").toUtf8());
        return entry;
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    // Must stay below prefs: members are built in declaration order, and this one is given the
    // preferences object at construction.
    ScopedPreferences scopedPrefs { prefs };
    std::shared_ptr<RecordingRepository> recording;
    std::unique_ptr<Container> box;
    int syncRequests = 0;
};

// Compares the counter's list with a direct catalogue query for a range of filter mixes, then
// checks a few results against fixed ids, so that both sides agreeing on a wrong answer would
// still show.
TEST_F(ProductsControllerTest, EachListAsksTheCatalogueWithItsOwnFilters)
{
    seedCatalogue();
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("12345"), 9);

    struct Case
    {
        const char *search;
        std::optional<QString> category;
        std::optional<QString> stock;
        std::optional<QString> sort;
    };
    const Case cases[] = {
        { "", std::nullopt, std::nullopt, std::nullopt },
        { "", QStringLiteral("Gıda"), std::nullopt, std::nullopt },
        { "", std::nullopt, QStringLiteral("critical"), std::nullopt },
        { "", std::nullopt, QStringLiteral("in_stock"), QStringLiteral("price_desc") },
        { "", std::nullopt, std::nullopt, QStringLiteral("price_asc") },
        { "", std::nullopt, std::nullopt, QStringLiteral("category") },
        { "", std::nullopt, std::nullopt, QStringLiteral("best_selling") },
        { "igne", QStringLiteral("Tuhafiye"), std::nullopt, QStringLiteral("name_desc") },
    };
    // A second repository that bypasses the recorder and the controller and gives the expected
    // ids, order included.
    auto direct = newRepository();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " " + c.category.value_or("-").toStdString() + " "
                     + c.stock.value_or("-").toStdString() + " "
                     + c.sort.value_or("-").toStdString());
        set(salesProductSearchQueryProvider, QString::fromUtf8(c.search));
        set(salesProductCategoryFilterProvider, c.category);
        set(salesProductStockFilterProvider, c.stock);
        set(salesProductSortProvider, c.sort);
        // Has to come after the four settings, because changing a setting rebuilds the controller
        // and an earlier holder would still carry the previous filters.
        const auto holder = settled(salesProductsControllerProvider);
        EXPECT_EQ(listed(*holder),
                  ids(direct->findFiltered(
                          c.category, 150, 0, QString::fromUtf8(c.search), c.stock, c.sort)));
    }

    // Spot checks of what those filters mean.
    set(salesProductSearchQueryProvider, QString());
    set(salesProductCategoryFilterProvider, std::nullopt);
    set(salesProductSortProvider, std::nullopt);
    set(salesProductStockFilterProvider, QStringLiteral("critical"));
    // Both sides are compared in sorted order, since this check is about which products count as
    // critical and not about how they are listed.
    EXPECT_EQ(sorted(listed(*settled(salesProductsControllerProvider))),
              QStringList({ "012345678905", "8690000000011", "8690000000028", "8690000000066" }));
    set(salesProductStockFilterProvider, std::nullopt);
    set(salesProductSortProvider, QStringLiteral("best_selling"));
    // The sale added at the start is of this product, which puts it in front.
    EXPECT_EQ(listed(*settled(salesProductsControllerProvider)).front(), QStringLiteral("12345"));

    // The products screen has its own settings; changing them leaves the counter's list alone.
    const auto sales = settled(salesProductsControllerProvider);
    set(productCategoryFilterProvider, QStringLiteral("Süt Ürünleri"));
    EXPECT_EQ(sorted(listed(*settled(productsControllerProvider))),
              QStringList({ "8690000000035", "8690000000073" }));
    // The same pointer shows that the counter's holder was kept; a rebuild would have made a new
    // one, even with equal contents.
    EXPECT_EQ(box->read(salesProductsControllerProvider), sales);
    set(productSearchQueryProvider, QStringLiteral("peynir"));
    // Search and category apply together: of the two products in the category, one matches the
    // text.
    EXPECT_EQ(listed(*settled(productsControllerProvider)), QStringList { "8690000000073" });
    // Setting the value it already has rebuilds nothing.
    const auto products = box->read(productsControllerProvider);
    set(productSearchQueryProvider, QStringLiteral("peynir"));
    EXPECT_EQ(box->read(productsControllerProvider), products);

    // The categories arrive on their own, after the first page.
    EXPECT_TRUE(waitUntil([&] { return !box->read(productCategoriesProvider)->isEmpty(); }));
    EXPECT_TRUE(box->read(productCategoriesProvider)->contains(QStringLiteral("Hırdavat")));
}

// For each catalogue size, loads pages until the controller says there are no more and checks the
// exact offsets asked for. The cases sit on both sides of the page size, where an off-by-one would
// show.
TEST_F(ProductsControllerTest, PagesOf150EndWhenAPageComesBackShort)
{
    struct Case
    {
        int products;
        std::vector<int> offsets; // every page asked for, in order
    };
    // A full page cannot tell whether more rows follow. With 150 products the second request comes
    // back empty and ends the list, with 149 the first page is already short, and with 301 the
    // third page brings the last row.
    const Case cases[] = {
        { 0, { 0 } },        { 149, { 0 } },           { 150, { 0, 150 } },
        { 151, { 0, 150 } }, { 300, { 0, 150, 300 } }, { 301, { 0, 150, 300 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.products);
        gateway.execute(QStringLiteral("DELETE FROM products"));
        seedNumbered(c.products);
        // The rows were replaced by SQL, which the controller does not notice by itself. Clearing
        // the record after this and before the next read makes the first page's request count as
        // well.
        box->invalidate(productsControllerProvider);
        recording->pages.clear();

        auto holder = settled(productsControllerProvider);
        const auto flag = box->read(productLoadingMoreProvider);
        while (holder->hasMoreData()) {
            // The task is started but not awaited, so that the loading flag can be seen raised
            // before the page arrives.
            auto next = holder->loadNextPage();
            EXPECT_TRUE(flag->state()); // until the page is in
            awaitTask(std::move(next));
            EXPECT_FALSE(flag->state());
        }
        EXPECT_EQ(holder->state().value().size(), c.products);
        std::vector<int> offsets;
        for (const auto &page : recording->pages) {
            offsets.push_back(page.offset);
            EXPECT_EQ(page.limit, 150);
        }
        EXPECT_EQ(offsets, c.offsets);
        if (c.products > 0) {
            EXPECT_EQ(listed(*holder).front(), QStringLiteral("p10000"));
        }
        // Nothing more to ask for.
        awaitTask(holder->loadNextPage());
        // The count must not grow: loading past the end asks the catalogue for nothing.
        EXPECT_EQ(recording->pages.size(), c.offsets.size());
    }

    // A failing further page turns the list to error, keeps what was loaded and lowers the flag.
    recording->failAtOffset = 150;
    // The table still holds the 301 products of the last case, so the refresh brings a full page
    // from offset 0 and the next request falls on the failing offset.
    auto holder = settled(productsControllerProvider);
    awaitTask(holder->refresh());
    ASSERT_TRUE(holder->hasMoreData());
    awaitTask(holder->loadNextPage());
    EXPECT_TRUE(holder->state().hasError());
    // The error state still carries the earlier value, so the 150 loaded rows stay available to
    // the screen.
    EXPECT_EQ(holder->state().valueOrNull()->size(), 150);
    EXPECT_FALSE(box->read(productLoadingMoreProvider)->state());
}

// Covers two races: a list replaced before its first page is read, and a reload that overtakes a
// further page. In both, the result that was asked for last must stand.
TEST_F(ProductsControllerTest, AStaleLoadNeverOverwritesANewerOne)
{
    seedCatalogue();
    // Two queries in one turn: the first list is gone before its page is read.
    set(salesProductSearchQueryProvider, QStringLiteral("süt"));
    // Read without waiting, so its load is still pending when the query changes. Holding the
    // pointer also keeps the object alive, which makes the comparison with the second one
    // meaningful.
    const auto first = box->read(salesProductsControllerProvider);
    set(salesProductSearchQueryProvider, QStringLiteral("çay"));
    const auto second = settled(salesProductsControllerProvider);
    EXPECT_NE(first, second);
    EXPECT_EQ(listed(*second), QStringList { "12345" });
    // Gives the abandoned load a chance to run; without this turn, a late write into the first
    // holder would go unseen.
    processEvents();
    EXPECT_FALSE(first->state().hasValue());
    // One request in total: the replaced list did not reach the catalogue at all.
    ASSERT_EQ(recording->pages.size(), 1u);
    EXPECT_EQ(recording->pages.front().query, QStringLiteral("çay"));

    // A reload asked for while a further page is on its way wins; the late page is dropped.
    gateway.execute(QStringLiteral("DELETE FROM products"));
    seedNumbered(300);
    auto holder = settled(productsControllerProvider);
    awaitTask(holder->refresh());
    ASSERT_EQ(holder->state().value().size(), 150);
    // This product stood at position 200, on the second page. Its new name sorts before the "Ürün"
    // names, so a list that has it in front was read after the change.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET name = 'A ilk' WHERE id = 'p10200'"));
    auto late = holder->loadNextPage();
    awaitTask(holder->refresh());
    awaitTask(std::move(late));
    processEvents();
    // If the late page had been added to the new list there would be 300 rows here.
    EXPECT_EQ(holder->state().value().size(), 150);
    EXPECT_EQ(listed(*holder).front(), QStringLiteral("p10200"));
    EXPECT_FALSE(holder->state().isLoading());
    EXPECT_FALSE(box->read(productLoadingMoreProvider)->state());
    // Paging goes on from the new list.
    awaitTask(holder->loadNextPage());
    // The next page starts at 150 again, so the overtaken page did not move the paging position:
    // 150 + 150 = 300.
    EXPECT_EQ(holder->state().value().size(), 300);
}

// Adds one product per case and expects either a stored row or an ArgumentError with the given
// message and no row. The limits are tried from both sides: prices 0 and -0.01, VAT 0 and -1, VAT
// 100 and 101.
TEST_F(ProductsControllerTest, ProductsThatBreakTheRulesAreRefusedBeforeAnythingChanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        std::function<void(ProductEntity &)> edit;
        const char *message; // none: accepted
    };
    const Case cases[] = {
        { "plain", [](ProductEntity &) {}, nullptr },
        { "free", [](ProductEntity &p) { p.price = 0.0; }, nullptr },
        { "negative price",
          [](ProductEntity &p) { p.price = -0.01; },
          "Lütfen geçerli bir satış fiyatı giriniz." },
        { "NaN price",
          [nan](ProductEntity &p) { p.price = nan; },
          "Lütfen geçerli bir satış fiyatı giriniz." },
        { "infinite cost",
          [inf](ProductEntity &p) { p.purchasePrice = inf; },
          "Lütfen geçerli bir alış fiyatı giriniz." },
        { "NaN stock",
          [nan](ProductEntity &p) { p.quantity = nan; },
          "Lütfen geçerli bir sayı giriniz." },
        { "VAT 0", [](ProductEntity &p) { p.vat = 0; }, nullptr },
        { "VAT 100", [](ProductEntity &p) { p.vat = 100; }, nullptr },
        { "VAT 101",
          [](ProductEntity &p) { p.vat = 101; },
          "KDV oranı 0 ile 100 arasında olmalıdır." },
        { "VAT -1",
          [](ProductEntity &p) { p.vat = -1; },
          "KDV oranı 0 ile 100 arasında olmalıdır." },
        { "unknown sale type",
          [](ProductEntity &p) { p.saleType = QStringLiteral("bulk"); },
          "Lütfen geçerli bir satış birimi seçiniz." },
        { "weighed in kg",
          [](ProductEntity &p) {
              p.saleType = QStringLiteral("weighed");
              p.unit = QStringLiteral("kg");
          },
          nullptr },
        { "weighed in pieces",
          [](ProductEntity &p) {
              p.saleType = QStringLiteral("weighed");
              p.unit = QStringLiteral("adet");
          },
          "Tartılı ürünlerin birimi kg veya gr olmalıdır." },
        { "weighed without a minimum",
          [](ProductEntity &p) {
              p.saleType = QStringLiteral("weighed");
              p.unit = QStringLiteral("gr");
              p.minimumWeightGrams = 0;
          },
          "Geçerli bir minimum gram değeri giriniz." },
        { "piece without a minimum weight",
          [](ProductEntity &p) { p.minimumWeightGrams = 0; },
          nullptr },
    };
    auto holder = settled(productsControllerProvider);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new id for each case (v1, v2 and so on) keeps an accepted product from making a later
        // one fail as a duplicate.
        ProductEntity product { .id = QStringLiteral("v%1").arg(++n),
                                .name = QStringLiteral("Kalem"),
                                .price = 10.0,
                                .quantity = 3 };
        c.edit(product);
        if (!c.message) {
            awaitTask(holder->addProduct(product));
            EXPECT_FALSE(productRow(product.id).is_null());
            continue;
        }
        try {
            awaitTask(holder->addProduct(product));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &e) {
            // Only ArgumentError is caught, so a database error in its place would fail the test
            // instead of passing for a refusal.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(productRow(product.id).is_null());
        // A refusal goes to the caller and leaves the list usable, unlike a failed write, which
        // turns the list to error.
        EXPECT_FALSE(holder->state().hasError());
    }

    // An edit is held to the rules only where it changes something: an old row with a rate the
    // rules refuse still takes a new price, but not a new bad rate.
    gateway.transaction([&] { CatalogTest::addProduct({ .id = "old", .name = "Eski" }); });
    // Written by SQL because the controller would refuse 150; this plays the part of a row older
    // than the rule.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET vat = 150 WHERE id = 'old'"));
    const ProductEntity old = *recording->findById(QStringLiteral("old"));
    awaitTask(holder->updateProduct(old.copyWith({ .price = 12.0 }), std::nullopt, old));
    EXPECT_EQ(productRow(QStringLiteral("old"))["price"], 12.0);
    // 120 is closer to the range than the stored 150 but is still a change to a value outside 0 to
    // 100, so it is refused.
    EXPECT_THROW(awaitTask(holder->updateProduct(old.copyWith({ .vat = 120 }), std::nullopt, old)),
                 ArgumentError);
    EXPECT_THROW(
            awaitTask(holder->updateProduct(old.copyWith({ .price = nan }), std::nullopt, old)),
            ArgumentError);
}

TEST_F(ProductsControllerTest, AddingRecordsTheProductAndReloadsWhatShowsIt)
{
    seedCatalogue();
    auto holder = settled(productsControllerProvider);
    settled(salesProductsControllerProvider);
    // This and the counter's list are built up front so that their absence after the add proves
    // they were dropped and not merely never created.
    box->read(productInventorySummaryProvider);

    const ProductEntity pen { .id = QStringLiteral("8690000001001"),
                              .name = QStringLiteral("Kalem"),
                              .price = 10.0,
                              .quantity = 3,
                              .category = QStringLiteral("Kırtasiye") };
    {
        // The product and both its audit records commit as one.
        const test::CommitLog log(gateway.connection());
        awaitTask(holder->addProduct(pen));
        // Other commits may be in the log, so the one that touched the products table is picked
        // out and must contain both audit rows. Were they written in separate transactions, a
        // crash between them could leave a product without its record.
        const auto write = std::find_if(log.commits.begin(), log.commits.end(), [](const auto &c) {
            return c.count("products") > 0;
        });
        ASSERT_NE(write, log.commits.end());
        EXPECT_EQ(write->count("audit_events"), 1u);
        EXPECT_EQ(write->count("audit_logs"), 1u);
    }

    // The list is checked right after the awaited add, so the reload has to be part of what that
    // task waits for.
    EXPECT_TRUE(listed(*holder).contains(pen.id));
    EXPECT_TRUE(box->read(productCategoriesProvider)->contains(QStringLiteral("Kırtasiye")));
    // The screen's own list is reloaded in place, while these two are discarded and get built
    // again when next read.
    EXPECT_FALSE(box->exists(salesProductsControllerProvider));
    EXPECT_FALSE(box->exists(productInventorySummaryProvider));
    EXPECT_EQ(syncRequests, 1);
    const Rows events = auditEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event_type"], "product_created");
    EXPECT_EQ(events[0]["entity_id"], "8690000001001");
    EXPECT_EQ(events[0]["new_value"], "Ad: Kalem, Fiyat: ₺10.0, Miktar: 3");
    EXPECT_EQ(events[0]["notes"], "Yeni ürün eklendi: Kalem");
    // The dump is compared as text, so key order and number form count: the price is written as
    // 10.0 and the quantity as 3.
    EXPECT_EQ(
            json::dump(lastAuditLog()),
            R"({"action":"product_created","details":{"id":"8690000001001","name":"Kalem","price":10.0,"quantity":3}})");

    // A barcode already in use fails the list and reaches the caller.
    EXPECT_ANY_THROW(awaitTask(holder->addProduct(pen)));
    EXPECT_TRUE(holder->state().hasError());
    // Still the one from the successful add: a failed write asks for no sync.
    EXPECT_EQ(syncRequests, 1);
}

// Edits a stored product and compares both audit records with the expected change. In a case,
// event is the action in audit_logs and trailType the event_type in audit_events.
TEST_F(ProductsControllerTest, EditsAreAuditedAsWhatTheCatalogueHoldsBeforeAndAfter)
{
    struct Case
    {
        const char *what;
        std::function<void(ProductEntity &)> edit;
        const char *event;
        const char *changes;
        const char *trailType;
    };
    // One action is chosen per edit: price and stock together are logged as price_changed, with
    // both fields in the changes. In the last case 10 becomes 10.0, which is no change, so the
    // list of changes is empty and the action falls back to product_updated.
    const Case cases[] = {
        { "price and stock",
          [](ProductEntity &p) {
              p.price = 12.5;
              p.quantity = 7;
          },
          "price_changed",
          R"({"price":{"old":10.0,"new":12.5},"quantity":{"old":10,"new":7}})",
          "price_changed" },
        { "name",
          [](ProductEntity &p) { p.name = QStringLiteral("Kurşun Kalem"); },
          "product_updated",
          R"({"name":{"old":"Kalem","new":"Kurşun Kalem"}})",
          "product_updated" },
        { "stock",
          [](ProductEntity &p) { p.quantity = 4; },
          "stock_adjusted",
          R"({"quantity":{"old":10,"new":4}})",
          "stock_adjusted" },
        { "5 as 5.0",
          [](ProductEntity &p) { p.quantity = 10.0; },
          "product_updated",
          "{}",
          "product_updated" },
    };
    auto holder = settled(productsControllerProvider);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same fresh row, price 10.0 and stock 10, so the old values do
        // not depend on the case before.
        gateway.execute(QStringLiteral("DELETE FROM products"));
        gateway.transaction([&] { CatalogTest::addProduct({ .id = "k1", .name = "Kalem" }); });
        const ProductEntity loaded = *recording->findById(QStringLiteral("k1"));
        ProductEntity edited = loaded;
        c.edit(edited);
        awaitTask(holder->updateProduct(edited, std::nullopt, loaded));
        const Json log = lastAuditLog();
        EXPECT_EQ(log["action"], c.event);
        EXPECT_EQ(json::dump(log["details"]["changes"]), c.changes);
        EXPECT_EQ(auditEvents().back()["event_type"], c.trailType);
    }
    // The price change goes to the trail as such, in lira with two decimals.
    gateway.execute(QStringLiteral("DELETE FROM products"));
    gateway.transaction([&] { CatalogTest::addProduct({ .id = "k1", .name = "Kalem" }); });
    const ProductEntity loaded = *recording->findById(QStringLiteral("k1"));
    awaitTask(holder->updateProduct(loaded.copyWith({ .price = 12.5 }), std::nullopt, loaded));
    EXPECT_EQ(auditEvents().back()["old_value"], "₺10.00");
    EXPECT_EQ(auditEvents().back()["new_value"], "₺12.50");

    // A new barcode: the stored version is read under the old one and both ids are recorded.
    awaitTask(holder->updateProduct(loaded.copyWith({ .id = QStringLiteral("k2") }),
                                    QStringLiteral("k1"),
                                    recording->findById(QStringLiteral("k1"))));
    // Moving from k1 to k2 is logged under the new id with the old one beside it, so the product's
    // history can be followed across the change.
    const Json moved = lastAuditLog()["details"];
    EXPECT_EQ(moved["id"], "k2");
    EXPECT_EQ(moved["old_id"], "k1");
    EXPECT_TRUE(productRow(QStringLiteral("k1")).is_null());

    // Nothing stored under the id: still written, recorded without an old value.
    awaitTask(holder->updateProduct(
            ProductEntity { .id = QStringLiteral("ghost"), .name = QStringLiteral("Yok") }));
    EXPECT_EQ(lastAuditLog()["action"], "product_updated");
    EXPECT_EQ(json::dump(lastAuditLog()["details"]["changes"]), "{}");
    // With no stored version to compare against, the old value is null and not an empty text.
    EXPECT_TRUE(auditEvents().back()["old_value"].is_null());
    EXPECT_EQ(auditEvents().back()["notes"], "Ürün güncellendi: Yok");
}

// An edit is applied as the difference between the product as the form loaded it and as it was
// saved, on top of what is stored now. Writing the whole form back would undo sales and edits made
// in between.
TEST_F(ProductsControllerTest, AStaleFormOrQuickPriceKeepsWhatChangedMeanwhile)
{
    gateway.transaction([&] {
        CatalogTest::addProduct({ .id = "k1", .name = "Kalem", .quantity = 10, .brand = "Faber" });
    });
    auto holder = settled(productsControllerProvider);
    const ProductEntity opened = *recording->findById(QStringLiteral("k1"));

    // While the form is open: three sold at the counter, the brand changed on another desk.
    recording->decreaseStock(QStringLiteral("k1"), 3);
    gateway.rawUpdate(QStringLiteral("UPDATE products SET brand = 'Pelikan' WHERE id = 'k1'"));

    // The form raises the stock by 2 and changes the name.
    ProductEntity edited = opened;
    // The form was opened at 10, so 12 means two more. Three were sold meanwhile, which leaves 7
    // in the row, and 7 + 2 = 9 is stored.
    edited.quantity = 12;
    edited.name = QStringLiteral("Kalem HB");
    awaitTask(holder->updateProduct(edited, std::nullopt, opened));
    Json row = productRow(QStringLiteral("k1"));
    EXPECT_EQ(row["quantity"], 9);
    // The form still holds the old brand, but as it did not touch that field the other desk's
    // value stays.
    EXPECT_EQ(row["brand"], "Pelikan");
    EXPECT_EQ(row["name"], "Kalem HB");
    // The audit's old stock is the 7 that was stored and not the 10 the form had seen.
    EXPECT_EQ(json::dump(lastAuditLog()["details"]["changes"]),
              R"({"quantity":{"old":7,"new":9},"name":{"old":"Kalem","new":"Kalem HB"}})");

    // The quick price from a card loaded before another sale writes the price alone.
    const ProductEntity card = *recording->findById(QStringLiteral("k1"));
    recording->decreaseStock(QStringLiteral("k1"), 1);
    awaitTask(holder->updateProduct(card.copyWith({ .price = 11.0 }), std::nullopt, card));
    row = productRow(QStringLiteral("k1"));
    // The card was loaded at 9 and one more was sold, so 8 must stay; writing the card's own
    // quantity would bring the sold piece back.
    EXPECT_EQ(row["quantity"], 8);
    EXPECT_EQ(row["price"], 11.0);
    EXPECT_EQ(lastAuditLog()["action"], "price_changed");
}

// Changes the stock through the repository and then publishes the events by hand, so the reload
// can be traced to the bus and not to a controller call.
TEST_F(ProductsControllerTest, AStockChangeOnTheBusReloadsTheList)
{
    gateway.transaction([&] { CatalogTest::addProduct({ .id = "k1", .name = "Kalem" }); });
    auto holder = settled(productsControllerProvider);
    recording->pages.clear();
    recording->decreaseStock(QStringLiteral("k1"), 4);
    // One sale of three lines publishes three events; one reload serves them.
    for (int i = 0; i < 3; ++i)
        EventPublisher::instance().publish(StockChangedEvent());
    // Waits for the new quantity as well as for the end of loading, because before the reload
    // starts the old list is also not loading. The product had 10, and 10 - 4 = 6.
    EXPECT_TRUE(waitUntil([&] {
        return !holder->state().isLoading()
                && holder->state().value().front().quantity == Number(6);
    }));
    // Lets a second or third reload run if one was queued; counting straight away could miss it.
    processEvents();
    EXPECT_EQ(recording->pages.size(), 1u);
}

TEST_F(ProductsControllerTest, WholeCatalogueLookupsAndCategoryMoves)
{
    seedNumbered(1000);
    auto holder = settled(productsControllerProvider);
    recording->pages.clear();
    // The id search reads the whole catalogue in pages of 500, whatever the list has loaded. With
    // 1000 products the second page is full, so a third request at 1000 comes back empty and ends
    // it.
    EXPECT_EQ(holder->findAllMatchingIds().size(), 1000);
    std::vector<int> chunks;
    for (const auto &page : recording->pages) {
        chunks.push_back(page.offset);
        EXPECT_EQ(page.limit, 500);
    }
    EXPECT_EQ(chunks, std::vector<int>({ 0, 500, 1000 }));

    // A code that is only part of a name finds nothing: a scan never picks a random product.
    EXPECT_EQ(holder->findProductByIdOrBarcode(QStringLiteral("p10007"))->name,
              QStringLiteral("Ürün 10007"));
    EXPECT_FALSE(holder->findProductByIdOrBarcode(QStringLiteral("Ürün")));

    gateway.execute(QStringLiteral("DELETE FROM products"));
    gateway.transaction([&] {
        // Three spellings of one category that differ in case, a longer name that merely starts
        // with it, and a pair that needs Turkish case folding.
        CatalogTest::addProduct({ .id = "a", .name = "A", .category = "Süt", .quantity = 3 });
        CatalogTest::addProduct({ .id = "b", .name = "B", .category = "süt" });
        CatalogTest::addProduct({ .id = "c", .name = "C", .category = "SÜT" });
        CatalogTest::addProduct({ .id = "d", .name = "D", .category = "Sütlü" });
        CatalogTest::addProduct({ .id = "e", .name = "E", .category = "İçecek" });
        CatalogTest::addProduct({ .id = "f", .name = "F", .category = "içecek" });
    });
    // A rate of its own on one product, to show that moving the category leaves it alone.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET vat = 8 WHERE id = 'b'"));
    {
        const test::CommitLog log(gateway.connection());
        // The new name comes first and the old one second, the reverse of the repository's
        // renameCategory; swapped, the call would look for products in the category that does not
        // exist yet.
        holder->updateCategoryProducts(QStringLiteral("Süt Ürünleri"), QStringLiteral("Süt"));
        // The three products move in one commit, so a failure cannot leave the category half
        // renamed.
        EXPECT_EQ(log.commits.size(), 1u);
    }
    for (const char *id : { "a", "b", "c" })
        EXPECT_EQ(productRow(QString::fromLatin1(id))["category"], "Süt Ürünleri");
    // Turkish capitals fold as Turkish: İ is the capital of i.
    settled(productsControllerProvider)
            ->updateCategoryProducts(QStringLiteral("Soğuk İçecek"), QStringLiteral("İçecek"));
    for (const char *id : { "e", "f" })
        EXPECT_EQ(productRow(QString::fromLatin1(id))["category"], "Soğuk İçecek");
    // Matching is on the whole name: "Sütlü" begins with "Süt" but is not moved.
    EXPECT_EQ(productRow(QStringLiteral("d"))["category"], "Sütlü");
    EXPECT_EQ(productRow(QStringLiteral("b"))["vat"], 8);
    EXPECT_EQ(productRow(QStringLiteral("a"))["quantity"], 3);
    // A move drops the controller instead of reloading it, which is why the second move above
    // takes a newly settled holder and not the one from the start.
    EXPECT_FALSE(box->exists(productsControllerProvider));
}

TEST_F(ProductsControllerTest, TheCategoryPoolOffersGenelTheCatalogueAndTheSettings)
{
    // With an empty catalogue and no settings read yet, the pool still offers "Genel".
    EXPECT_EQ(*box->read(categoryPoolProvider), QStringList { "Genel" });
    auto settings = box->read(settingsNotifierProvider);
    // The settings load on their own, so their value must not be taken before it has arrived.
    ASSERT_TRUE(waitUntil([&] { return settings->state().hasValue(); }));
    Settings next = settings->state().value();
    // The list mixes usable and unusable entries: an object without a name and one with a blank
    // name add nothing, and the "Genel" named here does not appear a second time.
    next.vatCategories = QStringLiteral(
            R"([{"name":"İçecek","rate":20},{"rate":8},"Süt",{"name":"  "},{"name":"Genel"}])");
    awaitTask(settings->updateSettings(next));
    set(productCategoriesStateProvider, QStringList { "Zücaciye", "Çay", "süt" });
    // The order follows character codes and not the Turkish alphabet: G, Z, s, Ç, İ. So "süt"
    // comes before "Çay" although the catalogue gave them the other way round, and its lower-case
    // spelling is the one kept.
    EXPECT_EQ(*box->read(categoryPoolProvider),
              QStringList({ "Genel", "Zücaciye", "süt", "Çay", "İçecek" }));
}

} // namespace
} // namespace korvane
