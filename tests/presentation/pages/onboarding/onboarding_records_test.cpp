/*
 * Exercises what the onboarding flow stores and creates, using in-memory preferences and a real
 * database. The first tests push OnboardingState through OnboardingPersistence and compare what
 * comes back, including from damaged or older-shaped text. The next checks how a typed business
 * type selects an industry template. The fixture then runs DemoDataSeeder over repositories and
 * services read from one container, and looks at the result both through those repositories and
 * through raw SQL on the gateway. The last test reuses that fixture for the start-up rule about
 * the admin PIN.
 */
#include "domain/models/onboarding_state.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "domain/repositories/i_settings_repository.h"
#include "domain/services/industry_template_registry.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/onboarding/demo_data_seeder.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Puts raw text under the state key of fresh preferences and reads it with a new
// OnboardingPersistence, so a case sees nothing left by the one before it.
OnboardingState storedBack(const char *text)
{
    InMemoryPreferences prefs;
    prefs.setString(OnboardingPersistence::kStateKey, QString::fromUtf8(text));
    return OnboardingPersistence(prefs).loadState();
}

TEST(OnboardingPersistence, RoundTripKeepsEverythingButThePinAndPassword)
{
    InMemoryPreferences prefs;
    OnboardingPersistence persistence(prefs);
    OnboardingState state;
    state.business.businessName = QStringLiteral("Korva Market");
    state.business.ownerName = QStringLiteral("Ayşe Yılmaz");
    state.business.city = QStringLiteral("İzmir");
    state.business.district = QStringLiteral("Bornova");
    state.business.currency = QStringLiteral("€");
    state.business.taxIncluded = false;
    state.business.businessType = QStringLiteral("Market");
    // The password contains the PIN's digits on purpose: a single search for "1234" in the stored
    // text then catches a leak of either one.
    state.admin = { QStringLiteral("Ayşe Yılmaz"), QStringLiteral("ayse"), QStringLiteral("1234"),
                    QStringLiteral("gizli1234ş") };
    state.settings.defaultVat = 18;
    state.initialData.mode = SetupMode::standard;
    persistence.saveState(state);
    persistence.saveStep(3);
    persistence.markCompleted();

    // The expected state is the saved one minus its two secrets, so a new field that the save
    // forgets makes the comparison fail, provided this test gives it a value other than its
    // default.
    OnboardingState expected = state;
    expected.admin.pin.clear();
    expected.admin.password.clear();
    EXPECT_EQ(persistence.loadState(), expected);
    EXPECT_FALSE(prefs.getString(OnboardingPersistence::kStateKey)->contains(QStringLiteral("1234")));
    EXPECT_EQ(prefs.getInt(OnboardingPersistence::kStepKey), 3);
    EXPECT_EQ(prefs.getBool(OnboardingPersistence::kCompletedKey), true);
    // Keys in the stored order.
    const Json stored = Json::parse(prefs.getString(OnboardingPersistence::kStateKey)->toStdString());
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys.push_back(it.key());
    // This order is not alphabetical, since "admin" would sort before "business". A Json type that
    // sorts its keys would fail here.
    EXPECT_EQ(keys, (std::vector<std::string> { "business", "admin", "settings", "initialData" }));
    // No logo was set, and the key is still written, with an explicit null.
    EXPECT_TRUE(stored["business"]["logoPath"].is_null());
}

TEST(OnboardingPersistence, TolerantReads)
{
    // The default state is the yardstick: text that cannot be used has to load as exactly this,
    // without an exception reaching the caller.
    const OnboardingState empty;
    struct Case
    {
        const char *text;
        std::function<bool(const OnboardingState &)> holds;
    };
    // Broken JSON, a non-object root and values of the wrong type fall back to defaults. The mode
    // can also come from the older-shaped trialData: installDemoCatalog false gives standard. Once
    // initialData is present it wins, even with an unknown mode: "unknown" beside
    // installDemoCatalog false loads as demo, not standard. With neither key the mode is demo.
    const std::vector<Case> cases {
        { R"({"business":"Korva"})", [&](const OnboardingState &s) { return s == empty; } },
        { "{not json", [&](const OnboardingState &s) { return s == empty; } },
        { "[1,2]", [&](const OnboardingState &s) { return s == empty; } },
        { R"({"business":{"taxIncluded":"yes"}})", [&](const OnboardingState &s) { return s == empty; } },
        { R"({"settings":{"defaultVat":18}})",
          [](const OnboardingState &s) { return s.settings.defaultVat == 18.0; } },
        { R"({"trialData":{"installDemoCatalog":false}})",
          [](const OnboardingState &s) { return s.initialData.mode == SetupMode::standard; } },
        { R"({"trialData":{"keepDemoCustomer":true}})",
          [](const OnboardingState &s) { return s.initialData.mode == SetupMode::demo; } },
        { R"({"initialData":{"mode":"unknown"},"trialData":{"installDemoCatalog":false}})",
          [](const OnboardingState &s) { return s.initialData.mode == SetupMode::demo; } },
        { R"({"initialData":{"mode":"standard"}})",
          [](const OnboardingState &s) { return s.initialData.mode == SetupMode::standard; } },
        { "{}", [](const OnboardingState &s) { return s.initialData.mode == SetupMode::demo; } },
        { R"({"business":{"logoPath":null,"businessName":"A","currency":null},"admin":null})",
          [](const OnboardingState &s) {
              // A null counts as absent: the currency returns to its default "₺" and the missing
              // taxIncluded to true, while the valid name beside them is kept.
              return !s.business.logoPath && s.business.currency == QStringLiteral("₺")
                      && s.business.businessName == QStringLiteral("A") && s.business.taxIncluded;
          } },
        { R"({"admin":{"username":"ayse","pin":"1234","password":"x"}})",
          [](const OnboardingState &s) {
              // Secrets are dropped on reading as well as on saving, so a stored text that does
              // hold a PIN and password still yields only the user name.
              return s.admin.username == QStringLiteral("ayse") && s.admin.pin.isEmpty()
                      && s.admin.password.isEmpty();
          } },
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(storedBack(c.text))) << c.text;
    // With the key missing altogether, the load gives the same defaults as unreadable text.
    InMemoryPreferences nothing;
    EXPECT_EQ(OnboardingPersistence(nothing).loadState(), empty);
}

// Matching ignores case and surrounding spaces and accepts a word inside a longer phrase.
// "kuruyemiş ve fındık" names two trades and gets the hazelnut template, so that match has
// precedence. An unknown trade such as "Kırtasiye" and a null string end there too.
TEST(IndustryTemplates, ChoosesByTypeWithFallbackToHazelnuts)
{
    const std::vector<std::pair<QString, QString>> cases {
        { QStringLiteral("  mArKeT "), QStringLiteral("Market") },
        { QStringLiteral("Kafe"), QStringLiteral("Kafe") },
        { QStringLiteral("fındıkçı"), QStringLiteral("Fındıkçı") },
        { QStringLiteral("Toptan fındık satışı"), QStringLiteral("Fındıkçı") },
        { QStringLiteral("kuruyemiş dükkanı"), QStringLiteral("Kuruyemişçi") },
        { QStringLiteral("kuruyemiş ve fındık"), QStringLiteral("Fındıkçı") },
        { QStringLiteral("Kuruyemişçi"), QStringLiteral("Kuruyemişçi") },
        { QStringLiteral("Kırtasiye"), QStringLiteral("Fındıkçı") },
        { QString(), QStringLiteral("Fındıkçı") },
    };
    for (const auto &[type, name] : cases)
        EXPECT_EQ(IndustryTemplateRegistry::getTemplate(type).name, name) << type;
    std::vector<qsizetype> sizes;
    for (const IndustryTemplate &t : IndustryTemplateRegistry::templates())
        sizes.push_back(t.products.size());
    // Pins both the order of the templates and their product counts. The seeding tests below rely
    // on two of these numbers: 23 rows for hazelnuts and 7 for the market.
    EXPECT_EQ(sizes, (std::vector<qsizetype> { 23, 7, 7, 6 }));
}

// The seeder over the program's own repositories and services on a real database.
class DemoSeederTest : public LegacyDatabaseTest
{
protected:
    // The container gets the fixture's database, empty preferences and a sync trigger whose
    // callback does nothing, so writes made while seeding start no synchronisation through it.
    DemoSeederTest()
        : box({ ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] { })) })
    {}

    // Builds a new seeder on each call, so a repeated seed() cannot lean on anything remembered in
    // the seeder object. It has to recognise earlier work from what the repositories and services
    // hold.
    void seed(const QString &type)
    {
        DemoDataSeeder(box.read(productRepositoryProvider), box.read(customerRepositoryProvider),
                       box.read(orderRepositoryProvider), box.read(saleRepositoryProvider),
                       box.read(orderCommandServiceProvider), box.read(salesServiceProvider))
                .seed(type);
    }

    // A table name cannot be a bound SQL parameter, so it is joined into the text; pass only fixed
    // names from the tests. COUNT(*) returns one row even for an empty table, so at(0) exists.
    qint64 rows(const char *table)
    {
        return gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QString::fromLatin1(table))
                .at(0)["n"]
                .get<qint64>();
    }

    // As a member of the derived class it is built after the base fixture and destroyed before it,
    // so the container goes before the base's own members do.
    Container box;
};

TEST_F(DemoSeederTest, MarketSeedsItsCatalogueCustomerOrderAndSaleThroughTheServices)
{
    seed(QStringLiteral("Market"));
    const auto products = box.read(productRepositoryProvider);
    const std::optional<ProductEntity> bread = products->findById(QStringLiteral("8690001001001"));
    // An ASSERT leaves the test here, before the lines below dereference an empty optional.
    ASSERT_TRUE(bread);
    EXPECT_EQ(bread->name, QStringLiteral("Ekmek 250g"));
    EXPECT_DOUBLE_EQ(bread->purchasePrice, 6.5);
    EXPECT_EQ(bread->vat, 1);
    EXPECT_EQ(bread->unit, QStringLiteral("adet"));
    EXPECT_EQ(rows("products"), 7);
    // The order holds two loaves of stock, the sale one bottle of milk.
    EXPECT_DOUBLE_EQ(bread->quantity.toDouble(), 98);
    // Both products start from a stock of 100: 100 - 2 loaves leaves 98, and 100 - 1 bottle leaves
    // 99. The order therefore lowers the stock just as the sale does.
    EXPECT_DOUBLE_EQ(products->findById(QStringLiteral("8690002002002"))->quantity.toDouble(), 99);

    const auto customer = box.read(customerRepositoryProvider)->findById(DemoDataSeeder::kCustomerId);
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->name, QStringLiteral("Demo Müşteri"));

    const std::optional<OrderEntity> order = box.read(orderRepositoryProvider)->findById(DemoDataSeeder::kOrderId);
    ASSERT_TRUE(order);
    // Only the prefix is compared, so the rest of the order number may vary between runs.
    EXPECT_TRUE(order->orderNumber.startsWith(QStringLiteral("SP-")));
    ASSERT_EQ(order->items.size(), 1);
    EXPECT_EQ(order->items.at(0)["product_name"], "Ekmek 250g");
    // Two loaves at 10 each make 20. This is the selling price, not the purchase price of 6.5
    // checked above.
    EXPECT_DOUBLE_EQ(order->totalAmount(), 20);
    EXPECT_EQ(order->notes, QStringLiteral("Deneme siparişi"));

    // The sale is looked up by the seeder's fixed idempotency key, because its id is not known
    // beforehand; the id read here then leads to the ledger row.
    const std::optional<SaleEntity> sale = box.read(saleRepositoryProvider)->findByIdempotencyKey(DemoDataSeeder::kSaleKey);
    ASSERT_TRUE(sale);
    EXPECT_DOUBLE_EQ(sale->totalAmount, 35);
    EXPECT_EQ(sale->paymentMethod, QStringLiteral("cash"));
    EXPECT_EQ(sale->customerId, DemoDataSeeder::kCustomerId);
    // A real sale has its ledger row.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM financial_transactions WHERE reference_id = ?"),
                               { sale->id }).at(0)["n"].get<qint64>(), 1);
}

TEST_F(DemoSeederTest, SecondRunWritesNothingAndKafeAfterHazelnutsKeepsTakenPositions)
{
    seed(QStringLiteral("Fındıkçı"));
    // Counts are taken after the first run, so the later comparisons measure only what the
    // repeated runs add.
    const qint64 products = rows("products"), sales = rows("sales"), orders = rows("orders"),
                 ledger = rows("financial_transactions");
    seed(QStringLiteral("Fındıkçı"));
    // A different trade after hazelnuts must add nothing either: its smaller catalogue falls on
    // positions that the first 23 products already hold.
    seed(QStringLiteral("Kafe"));
    EXPECT_EQ(rows("products"), products);
    EXPECT_EQ(rows("sales"), sales);
    EXPECT_EQ(rows("orders"), orders);
    EXPECT_EQ(rows("financial_transactions"), ledger);
    // Without this absolute count the comparisons above would also pass if the first run had
    // written nothing.
    EXPECT_EQ(products, 23);
    // The first position still carries the hazelnut name, so the later run did not overwrite it.
    EXPECT_EQ(box.read(productRepositoryProvider)->findById(QStringLiteral("demo-product-1"))->name,
              QStringLiteral("Kırma"));
}

// Weighed goods are found under a ten-digit code such as 8691001001, where the market's products
// use thirteen digits.
TEST_F(DemoSeederTest, WeighedNutsUseTheirTenDigitBarcodesAndKilograms)
{
    seed(QStringLiteral("Kuruyemişçi"));
    const std::optional<ProductEntity> nuts = box.read(productRepositoryProvider)->findById(QStringLiteral("8691001001"));
    ASSERT_TRUE(nuts);
    EXPECT_EQ(nuts->unit, QStringLiteral("kg"));
    EXPECT_EQ(nuts->saleType, QStringLiteral("weighed"));
    const std::optional<SaleEntity> sale = box.read(saleRepositoryProvider)->findByIdempotencyKey(DemoDataSeeder::kSaleKey);
    ASSERT_TRUE(sale);
    EXPECT_DOUBLE_EQ(sale->totalAmount, 450);
}


// The start-up's first-run rule on a real database: only an installation without local users
// loses its admin PIN; a read of the users that fails is no empty list.
TEST_F(DemoSeederTest, StartUpClearsTheAdminPinOnlyWithoutLocalUsers)
{
    const auto settings = box.read(settingsRepositoryProvider);
    // Stores a PIN, lets the case change the database, runs the start-up rule and returns the PIN
    // that is left. The PIN is written afresh on each call, but changes to the users table stay,
    // so the order of the three calls below matters.
    const auto pinAfterStart = [&](const std::function<void()> &arrange) {
        Settings s = settings->getSettings();
        s.adminPinCode = QStringLiteral("digest");
        settings->updateSettings(s);
        arrange();
        AppBootstrap::clearAdminPinOnFirstRun(gateway, *box.read(userRepositoryProvider));
        return settings->getSettings().adminPinCode;
    };
    // The users table is still empty here, so the PIN is cleared and the optional comes back
    // without a value.
    EXPECT_FALSE(pinAfterStart([] {}));
    // A user whose permissions do not parse still counts.
    EXPECT_EQ(pinAfterStart([&] {
        gateway.rawInsert(QStringLiteral("INSERT INTO users (id, name, email, password_hash, role, "
                                         "created_at, updated_at, permissions) VALUES ('u1', 'U', "
                                         "'a@x', 'h', 'admin', 'n', 'n', 'not json')"));
    }), QStringLiteral("digest"));
    // Dropping the table makes the read fail, which must not be taken for "no users". This case
    // has to be last, since the table is gone for the rest of the test.
    EXPECT_EQ(pinAfterStart([&] { gateway.execute(QStringLiteral("DROP TABLE users")); }),
              QStringLiteral("digest"));
}

} // namespace
} // namespace korvane::test
