// The whole copy of a legacy shop into Core Next on real files: a schema-62 legacy file filled by
// the tests (with the faulty rows older builds left behind) and a new Core Next file.

#include "core_next/domain/usecases/core_refund_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_bridge_engine.h"
#include "core_next/infrastructure/migration/migration_completion_step.h"
#include "core_next/infrastructure/migration/migration_reconciliation.h"
#include "fixtures/legacy_fixture.h"
#include "platform/clock/clock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace korvane::core_next {
namespace {

using migration::CustomerDiscrepancy;
using test::rowsOf;
using test::valueOf;
using Table = std::vector<std::vector<std::string>>;

constexpr const char *kStamp = "2024-01-15T09:30:00.000";

void engineTestBind(SQLite::Statement &statement, int index, const Json &value)
{
    if (value.is_null())
        statement.bind(index);
    else if (value.is_number_integer())
        statement.bind(index, value.get<std::int64_t>());
    else if (value.is_number())
        statement.bind(index, value.get<double>());
    else
        statement.bind(index, value.get<std::string>());
}

// Inserts one legacy row; every NOT NULL column without a default the tests do not care about
// is filled here.
void put(SQLite::Database &db, const std::string &table, Json row)
{
    static const std::map<std::string, Json> required {
        { "customers", { { "created_at", kStamp }, { "updated_at", kStamp } } },
        { "products",
          { { "price", 0.0 }, { "quantity", 0 }, { "created_at", kStamp }, { "updated_at", kStamp } } },
        { "sales", { { "created_at", kStamp }, { "updated_at", kStamp } } },
        { "sale_items", { { "quantity", 1.0 }, { "created_at", kStamp } } },
        { "financial_transactions", { { "created_at", kStamp } } },
        { "users",
          { { "password_hash", "pbkdf2$secret" }, { "role", "admin" }, { "created_at", kStamp },
            { "updated_at", kStamp } } },
        { "refunds", { { "reason", "Bozuk" }, { "created_at", kStamp } } },
    };
    if (const auto defaults = required.find(table); defaults != required.end())
        for (const auto &[key, value] : defaults->second.items())
            if (!row.contains(key))
                row[key] = value;
    std::string columns;
    std::string marks;
    for (const auto &[key, value] : row.items()) {
        columns += (columns.empty() ? "" : ", ") + key;
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLite::Statement insert(db, "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
    int index = 0;
    for (const auto &[key, value] : row.items())
        engineTestBind(insert, ++index, value);
    insert.exec();
}

// A small shop: the cash customer, two credit customers whose balances equal their ledgers, a
// catalogue of schema 62 (no barcode column, categories by name), an admin, and sales of every
// payment shape with their lines and one refund.
void fillShop(SQLite::Database &db)
{
    put(db, "users", { { "id", "u-1" }, { "name", "Ayşe" }, { "email", "ayse@example.com" } });
    put(db, "customers", { { "id", " " }, { "name", "Peşin Müşteri" }, { "balance", 0.0 } });
    put(db, "customers", { { "id", "c-1" }, { "name", "Şükrü" }, { "balance", -60.0 }, { "balance_minor", -6000 } });
    put(db, "customers", { { "id", "c-2" }, { "name", "İpek" }, { "balance", 10.0 }, { "balance_minor", 999 } });
    put(db, "products", { { "id", "p-cola" }, { "name", "Cola" }, { "sku", "869001" }, { "price", 12.345 },
                          { "category", "Gıda" }, { "quantity", 7 } });
    put(db, "products", { { "id", "p-tea" }, { "name", "Çay" }, { "price", 10.0 }, { "category", " Sıcak " },
                          { "unit", "kg" } });
    put(db, "sales", { { "id", "s-1" }, { "receipt_no", "F-1" }, { "customer_id", "c-1" }, { "total_amount", 100.0 },
                       { "paid_amount", 40.0 }, { "payment_method", "Kart" } });
    put(db, "sales", { { "id", "s-2" }, { "receipt_no", "F-2" }, { "total_amount", 30.0 }, { "paid_amount", 30.0 },
                       { "payment_method", "karma" } });
    put(db, "sales", { { "id", "s-3" }, { "receipt_no", "F-3" }, { "customer_id", "c-9" }, { "total_amount", 0.0 },
                       { "paid_amount", 0.0 } });
    put(db, "sale_items", { { "id", "si-1" }, { "sale_id", "s-1" }, { "product_id", "p-cola" },
                            { "product_name", "Cola" }, { "unit_price", 50.0 }, { "quantity", 2.0 }, { "subtotal", 100.0 } });
    put(db, "sale_items", { { "id", "si-2" }, { "sale_id", "s-2" }, { "product_id", "p-gone" },
                            { "product_name", "Eski Ürün" }, { "unit_price", 15.0 }, { "subtotal", 15.0 } });
    put(db, "sale_items", { { "id", "si-3" }, { "sale_id", "s-2" }, { "product_id", "p-gone" },
                            { "unit_price", 15.0 }, { "subtotal", 15.0 } });
    put(db, "sale_items", { { "id", "si-4" }, { "sale_id", "s-404" }, { "product_id", "p-cola" },
                            { "unit_price", 1.0 }, { "subtotal", 1.0 } });
    put(db, "financial_transactions", { { "id", "ft-1" }, { "type", "sale" }, { "customer_id", "c-1" },
                                        { "amount", 100.0 }, { "paid_amount", 40.0 }, { "debt_amount", 60.0 },
                                        { "reference_id", "s-1" } });
    put(db, "financial_transactions", { { "id", "ft-2" }, { "type", "payment" }, { "customer_id", "c-2" },
                                        { "amount", 10.0 }, { "paid_amount", 10.0 } });
    put(db, "financial_transactions", { { "id", "ft-3" }, { "type", "sale" }, { "amount", 30.0 },
                                        { "paid_amount", 30.0 }, { "reference_id", "s-2" } });
    put(db, "refunds", { { "id", "r-1" }, { "sale_id", "s-1" }, { "amount", 20.0 }, { "refund_method", "cash" } });
    put(db, "refund_items", { { "id", "ri-1" }, { "refund_id", "r-1" }, { "sale_item_id", "si-1" },
                              { "product_id", "p-cola" }, { "quantity", 1 }, { "unit_refund_amount", 20.0 },
                              { "subtotal", 20.0 } });
    db.exec("DELETE FROM settings");
    db.exec("DELETE FROM business_profile");
}

class MigrationBridgeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Clock::setInstance(m_clock);
        legacyPath = m_dir.filePath(QStringLiteral("korvane_pos.db"));
        test::writeLegacyFixture(legacyPath, 62, { .withData = false });
        legacy = std::make_unique<SQLite::Database>(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
        // The faulty rows below are what older builds left behind; today's ledger guards would
        // refuse them or move the balances themselves.
        for (const char *trigger : { "trg_ft_block_update", "trg_ft_block_delete", "trg_ft_insert",
                                     "trg_ft_update", "trg_ft_delete" })
            legacy->exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        fillShop(*legacy);
        openTarget();
    }

    void TearDown() override { Clock::setInstance(nullptr); }

    void openTarget()
    {
        m_target = CoreAppDatabase::open(m_dir.filePath(QStringLiteral("core_%1.db").arg(++m_targets)));
    }

    SQLite::Database &target() { return m_target->targetDb(); }
    MigrationReport run(bool fullScope = true, std::optional<QString> path = std::nullopt)
    {
        return MigrationBridgeEngine(m_target).run(*legacy, fullScope, path);
    }
    std::string count(const std::string &table)
    {
        return valueOf(target(), "SELECT COUNT(*) FROM " + table);
    }
    // Nothing of a run is in the target: no catalogue row and no completion record.
    void expectTargetEmpty()
    {
        for (const char *table : { "users", "categories", "customers", "products", "sales",
                                   "sale_items", "sale_payments", "ledger_entries", "app_settings" })
            EXPECT_EQ(count(table), "0") << table;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    QString legacyPath;
    std::unique_ptr<SQLite::Database> legacy;
    std::shared_ptr<CoreAppDatabase> m_target;
    int m_targets = 0;
};

TEST(MigrationAmountRuleTest, LiraColumnWinsAndKurusColumnFillsOnlyAnEmptyLiraColumn)
{
    const struct
    {
        std::optional<double> amount;
        std::optional<double> minor;
        qint64 cents;
    } cases[] = {
        { 12.345, std::nullopt, 1235 }, { 0.0, 1500.0, 1500 },       { 15.0, 1400.0, 1500 },
        { std::nullopt, std::nullopt, 0 }, { -2.5, std::nullopt, -250 }, { 1.005, std::nullopt, 100 },
        { 15.0, 1500.9, 1500 },           { std::nullopt, 700.0, 700 },  { -0.005, std::nullopt, -1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MigrationBridgeEngine::resolveAmountCents(c.amount, c.minor), c.cents)
                << c.amount.value_or(-999) << " / " << c.minor.value_or(-999);
}

TEST(MigrationTimeRuleTest, IntegersAreEpochMsTextIsIsoLocalUnlessZonedElseFallback)
{
    const qint64 local = QDateTime(QDate(2024, 1, 15), QTime(9, 30)).toMSecsSinceEpoch();
    const struct
    {
        Json value;
        qint64 expected;
    } cases[] = {
        { Json(1700000000123), 1700000000123 },
        { Json("2024-01-15T09:30:00.000"), local },
        { Json("2024-01-15 09:30:00"), local },
        { Json("2024-01-15T09:30:00.000123"), local },
        { Json("2024-01-15T06:30:00Z"), QDateTime(QDate(2024, 1, 15), QTime(6, 30), QTimeZone::utc()).toMSecsSinceEpoch() },
        { Json("dün"), -1 },
        { Json(""), -1 },
        { Json(12.5), -1 },
        { Json(), -1 },
    };
    for (const auto &c : cases) {
        Row row = Json::object();
        row["created_at"] = c.value;
        EXPECT_EQ(migration::legacyTimeMs(row, { "created_at" }, -1), c.expected) << c.value.dump();
    }
}

TEST(MigrationTenantTest, TenantFollowsTheBusinessName)
{
    const struct
    {
        std::optional<QString> name;
        const char *tenant;
    } cases[] = {
        { QStringLiteral("VINDARA Gıda Ltd. Şti."), "vindara" },
        { QStringLiteral("KORVANE Market"), "korvane" },
        { QStringLiteral("Korvane ve Vindara"), "vindara" },
        { QStringLiteral("Yıldız Bakkal"), "legacy_store" },
        { std::nullopt, "legacy_store" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(migration::tenantIdForBusinessName(c.name).toStdString(), c.tenant);
}

TEST_F(MigrationBridgeEngineTest, ShopIsCopiedWithItsPaymentShapesLinesRefundsAndCompletionRecord)
{
    put(*legacy, "business_profile", { { "name", "KORVANE Bakkal" }, { "owner_name", "Ali" }, { "phone", "0555" },
                                       { "tax_number", "1234567890" }, { "created_at", kStamp },
                                       { "updated_at", kStamp } });
    const MigrationReport report = run();
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(report.errorMessage);
    EXPECT_EQ(report.customersMigrated, 3);
    EXPECT_EQ(report.productsMigrated, 2);
    EXPECT_EQ(report.categoriesMigrated, 2);
    EXPECT_EQ(report.usersMigrated, 1);
    EXPECT_EQ(report.salesMigrated, 3);
    EXPECT_EQ(report.saleItemsMigrated, 3); // the line of an unknown sale is not copied
    EXPECT_EQ(report.ledgerEntriesMigrated, 2);
    EXPECT_EQ(report.cashTransactionsMigrated, 1);
    EXPECT_EQ(report.discrepancies, (std::vector<CustomerDiscrepancy> { { "c-2", 1000, 999, -1 } }));
    EXPECT_TRUE(report.toString().startsWith(QStringLiteral("MigrationReport(Ürünler: 2, Cariler: 3 (Sapmalar: 1), Satışlar: 3, Kalemler: 3,")))
            << report.toString().toStdString();

    // Customers: the blank id is the cash customer, balances come from the lira column.
    EXPECT_EQ(rowsOf(target(), "SELECT id, balance_cents FROM customers ORDER BY id"),
              (Table { { "c-1", "-6000" }, { "c-2", "1000" }, { "customer-pesin-default", "0" } }));
    // Products: barcode from sku, else the id; prices in kuruş from lira although the kuruş
    // column holds its default 0; categories derived from the trimmed names.
    EXPECT_EQ(rowsOf(target(), "SELECT id, barcode, price_cents, category_id, unit, vat_rate, critical_threshold "
                               "FROM products WHERE is_deleted = 0 ORDER BY id"),
              (Table { { "p-cola", "869001", "1235", "cat-gıda", "piece", "20", "5.0" },
                       { "p-tea", "p-tea", "1000", "<null>", "kg", "20", "5.0" } }));
    EXPECT_EQ(rowsOf(target(), "SELECT id, name FROM categories ORDER BY id"),
              (Table { { "cat-gıda", "Gıda" }, { "cat-sıcak", "Sıcak" } }));
    // The account password's hash never becomes a PIN.
    EXPECT_EQ(rowsOf(target(), "SELECT id, username, display_name, pin_hash FROM users"),
              (Table { { "u-1", "ayse@example.com", "Ayşe", "<null>" } }));

    EXPECT_EQ(rowsOf(target(), "SELECT id, receipt_no, customer_id, subtotal_cents, total_cents, paid_cents, "
                               "debt_cents, status FROM sales ORDER BY id"),
              (Table { { "r-1", "REF-F-1", "c-1", "-2000", "-2000", "-2000", "0", "REFUND" },
                       { "s-1", "F-1", "c-1", "10000", "10000", "4000", "6000", "completed" },
                       { "s-2", "F-2", "<null>", "3000", "3000", "3000", "0", "completed" },
                       { "s-3", "F-3", "<null>", "0", "0", "0", "0", "completed" } }));
    EXPECT_EQ(rowsOf(target(), "SELECT id, sale_id, payment_type, amount_cents, reference_note FROM sale_payments ORDER BY id"),
              (Table { { "r-1-pay-legacy-refund", "r-1", "cash", "-2000", "Eski İade (cash)" },
                       { "s-1-pay-legacy-debt", "s-1", "onAccount", "6000", "Eski Satış Vadeli Borç" },
                       { "s-1-pay-legacy-paid", "s-1", "creditCard", "4000", "Eski Satış Aktarımı (kart)" },
                       { "s-2-pay-legacy-paid", "s-2", "mixed", "3000",
                         "Eski Karma Satış (Tarihsel Parçalı Kırılım Bilinmiyor: karma)" } }));
    // One hidden placeholder for the two lines of a product that is gone.
    EXPECT_EQ(rowsOf(target(), "SELECT id, sale_id, product_id, barcode, product_name, unit_price_cents, quantity, "
                               "vat_rate, total_cents FROM sale_items ORDER BY id"),
              (Table { { "ri-1", "r-1", "p-cola", "869001", "Cola", "2000", "1.0", "20", "2000" },
                       { "si-1", "s-1", "p-cola", "869001", "Cola", "5000", "2.0", "20", "10000" },
                       { "si-2", "s-2", "p-gone", "BC-p-gone", "Eski Ürün", "1500", "1.0", "20", "1500" },
                       { "si-3", "s-2", "p-gone", "BC-p-gone", "Ürün", "1500", "1.0", "20", "1500" } }));
    EXPECT_EQ(rowsOf(target(), "SELECT barcode, name, is_active, is_deleted FROM products WHERE id = 'p-gone'"),
              (Table { { "ORPHAN-p-gone", "Eski Ürün", "0", "1" } }));

    EXPECT_EQ(rowsOf(target(), "SELECT key, value FROM app_settings ORDER BY key"),
              (Table { { "business_name", "KORVANE Bakkal" }, { "business_tax_id", "1234567890" },
                       { "legacy_migration_completed", "true" }, { "legacy_migration_rules", "2" },
                       { "tenant_id", "korvane" } }));
    EXPECT_TRUE(rowsOf(target(), "PRAGMA foreign_key_check").empty());
}

TEST_F(MigrationBridgeEngineTest, SecondRunAddsNothingAndRefreshesTheCatalogue)
{
    ASSERT_TRUE(run().isSuccess);
    const std::string before = test::valueOf(target(), "SELECT group_concat(n) FROM (SELECT COUNT(*) AS n FROM sales "
                                                      "UNION ALL SELECT COUNT(*) FROM sale_items UNION ALL SELECT "
                                                      "COUNT(*) FROM sale_payments UNION ALL SELECT COUNT(*) FROM "
                                                      "ledger_entries UNION ALL SELECT COUNT(*) FROM products)");
    legacy->exec("UPDATE products SET name = 'Cola Zero', price = 13.0 WHERE id = 'p-cola'");
    const MigrationReport again = run();
    ASSERT_TRUE(again.isSuccess) << again.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(again.salesMigrated, 3);
    EXPECT_EQ(again.customersMigrated, 3);
    EXPECT_EQ(test::valueOf(target(), "SELECT group_concat(n) FROM (SELECT COUNT(*) AS n FROM sales "
                                      "UNION ALL SELECT COUNT(*) FROM sale_items UNION ALL SELECT "
                                      "COUNT(*) FROM sale_payments UNION ALL SELECT COUNT(*) FROM "
                                      "ledger_entries UNION ALL SELECT COUNT(*) FROM products)"),
              before);
    EXPECT_EQ(rowsOf(target(), "SELECT name, price_cents FROM products WHERE id = 'p-cola'"),
              (Table { { "Cola Zero", "1300" } }));
}

// The legacy file keeps a weighed line's quantity in kilograms, Core Next in grams (its checkout
// writes them so, and its refunds and screens read them so). The lines of a legacy refund are
// quantities of the same kind.
TEST_F(MigrationBridgeEngineTest, WeighedLinesAreCopiedInGramsAndReconciledLineByLine)
{
    put(*legacy, "products", { { "id", "p-nuts" }, { "name", "Fındık" }, { "price", 80.0 },
                               { "sale_type", "weighed" }, { "unit", "kg" }, { "quantity", 10.0 } });
    put(*legacy, "sales", { { "id", "s-w" }, { "receipt_no", "F-W" }, { "total_amount", 270.0 },
                            { "paid_amount", 270.0 }, { "payment_method", "cash" } });
    // 0.75 kg, a whole kilogram (of a product sold by the kilogram, "p-tea"), 2.5 kg, and a piece line.
    put(*legacy, "sale_items", { { "id", "si-w1" }, { "sale_id", "s-w" }, { "product_id", "p-nuts" },
                                 { "product_name", "Fındık" }, { "unit_price", 80.0 }, { "quantity", 0.75 },
                                 { "subtotal", 60.0 } });
    put(*legacy, "sale_items", { { "id", "si-w2" }, { "sale_id", "s-w" }, { "product_id", "p-tea" },
                                 { "product_name", "Çay" }, { "unit_price", 10.0 }, { "quantity", 1.0 },
                                 { "subtotal", 10.0 } });
    put(*legacy, "sale_items", { { "id", "si-w3" }, { "sale_id", "s-w" }, { "product_id", "p-nuts" },
                                 { "product_name", "Fındık" }, { "unit_price", 80.0 }, { "quantity", 2.5 },
                                 { "subtotal", 200.0 } });
    put(*legacy, "refunds", { { "id", "r-w" }, { "sale_id", "s-w" }, { "amount", 80.0 }, { "refund_method", "cash" } });
    put(*legacy, "refund_items", { { "id", "ri-w" }, { "refund_id", "r-w" }, { "sale_item_id", "si-w3" },
                                   { "product_id", "p-nuts" }, { "quantity", 1.0 }, { "unit_refund_amount", 80.0 },
                                   { "subtotal", 80.0 } });

    const MigrationReport report = run();
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    const Table copied { { "ri-w", "1000.0" }, { "si-1", "2.0" }, { "si-w1", "750.0" },
                         { "si-w2", "1000.0" }, { "si-w3", "2500.0" } };
    const std::string lines = "SELECT id, quantity FROM sale_items WHERE id IN ('si-1', 'si-w1', 'si-w2', "
                              "'si-w3', 'ri-w') ORDER BY id";
    EXPECT_EQ(rowsOf(target(), lines), copied);
    EXPECT_NO_THROW(MigrationReconciliation::verify(*legacy, target()));

    // What is left of the sale goes back at Core Next's counter: half a kilogram of the 0.75 kg,
    // then the rest, 1.5 kg of the 2.5 kg among it.
    RefundRequest back;
    back.saleId = QStringLiteral("s-w");
    back.reason = QStringLiteral("Müşteri İadesi");
    back.actor = { QStringLiteral("Kasiyer Ali"), AppRole::manager };
    back.items = { { QStringLiteral("p-nuts"), 500, QStringLiteral("si-w1") } };
    ASSERT_NO_THROW(CoreRefundUseCase(m_target).execute(back));
    back.items.clear();
    ASSERT_NO_THROW(CoreRefundUseCase(m_target).execute(back));
    EXPECT_EQ(rowsOf(target(), "SELECT i.product_id, SUM(i.quantity) FROM sale_items i JOIN sales s ON "
                               "s.id = i.sale_id WHERE s.receipt_no LIKE 'REF-F-W-%' GROUP BY i.product_id "
                               "ORDER BY i.product_id"),
              (Table { { "p-nuts", "2250.0" }, { "p-tea", "1000.0" } }));

    // A copy whose lines were written in kilograms gets them in grams from the next run.
    target().exec("UPDATE sale_items SET quantity = quantity / 1000.0 WHERE id IN ('si-w1', 'si-w2', 'si-w3', 'ri-w')");
    ASSERT_TRUE(run().isSuccess);
    EXPECT_EQ(rowsOf(target(), lines), copied);
}

// Every integrity abort names the record, leaves nothing of the run in the target and the legacy
// rows as they were.
TEST_F(MigrationBridgeEngineTest, IntegrityAbortsLeaveTheTargetEmptyAndTheLegacyRowsUnchanged)
{
    const struct
    {
        const char *name;
        const char *fault;
        const char *message;
    } cases[] = {
        { "balance drift", "UPDATE customers SET balance = -150.0 WHERE id = 'c-1';"
                           "UPDATE financial_transactions SET amount = 149.99, debt_amount = 149.99, paid_amount = 0 WHERE id = 'ft-1'",
          "Bad state: MÜŞTERİ BAKİYE SAPMASI TESPİT EDİLDİ! Müşteri: c-1 (Şükrü) için customers.balance (-15000 kuruş) "
          "ile v_customer_ledger_effect defter toplamı (-14999 kuruş) uyuşmuyor! Finansal bütünlük ve adli kural gereği "
          "migrasyon güvenli biçimde durduruldu." },
        { "balance without ledger", "INSERT INTO customers (id, name, balance, created_at, updated_at) VALUES "
                                    "('c-5', 'Defteri Yok', 25.0, 'x', 'x')",
          "Bad state: MÜŞTERİ BAKİYE SAPMASI TESPİT EDİLDİ! Müşteri: c-5 (Defteri Yok) için customers.balance (2500 kuruş) "
          "ile v_customer_ledger_effect defter toplamı (0 kuruş) uyuşmuyor!" },
        { "paid above total", "UPDATE sales SET paid_amount = 150.0 WHERE id = 's-1'",
          "Bad state: GEÇMİŞ SATIŞ MUTABAKAT HATASI: Satış s-1 için tahsilat tutarı (15000 kuruş) toplam tutarı "
          "(10000 kuruş) aşamaz." },
        { "lowercase refund", "INSERT INTO sales (id, receipt_no, total_amount, paid_amount, status, created_at, updated_at) "
                              "VALUES ('s-r', 'F-R', -25.0, -25.0, 'refund', 'x', 'x')",
          "Bad state: GEÇMİŞ SATIŞ MUTABAKAT HATASI: Satış s-r için toplam tutar (-2500 kuruş) negatif olamaz." },
        { "collection without customer", "INSERT INTO financial_transactions (id, type, amount, paid_amount, created_at) "
                                         "VALUES ('ft-x', 'collection', 5.0, 5.0, 'x')",
          "Bad state: TANIMSIZ MÜŞTERİSİZ FİNANSAL HAREKET: İşlem ft-x müşterisiz ancak türü \"collection\"" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        legacy->exec("SAVEPOINT fault");
        legacy->exec(c.fault);
        const test::TableRows rows = test::dumpRows(*legacy);
        openTarget();
        const MigrationReport report = run();
        EXPECT_FALSE(report.isSuccess);
        EXPECT_TRUE(report.errorMessage.value_or(QString()).startsWith(QString::fromUtf8(c.message)))
                << report.errorMessage.value_or(QString()).toStdString();
        expectTargetEmpty();
        EXPECT_TRUE(test::changedValues(rows, test::dumpRows(*legacy), {}).empty());
        legacy->exec("ROLLBACK TO fault");
        legacy->exec("RELEASE fault");
    }
    // The shop itself passes.
    openTarget();
    EXPECT_TRUE(run().isSuccess);
}

// Ledgers in fractions of a kuruş (collections of half a total) whose rows, each rounded, add up
// to another figure than their balance; and balances on a half kuruş that the ledger's sum and the
// stored balance round apart. Each is a sound shop: the copy completes and proves itself.
TEST_F(MigrationBridgeEngineTest, LedgersInFractionsOfAKurusEndOnTheirBalanceAndReconcile)
{
    struct Movement
    {
        const char *type;
        double amount;
        bool paidInFull = false;
    };
    const auto ledgerOf = [&](const std::string &customer, const std::vector<Movement> &movements) {
        int minute = 0;
        for (const Movement &m : movements) {
            const bool credit = std::string(m.type) == "collection" || std::string(m.type) == "payment";
            const double paid = credit || m.paidInFull ? m.amount : 0.0;
            const std::string when = QStringLiteral("2024-02-01T10:%1:00.000")
                                             .arg(minute, 2, 10, QLatin1Char('0'))
                                             .toStdString();
            put(*legacy, "financial_transactions",
                { { "id", customer + "-" + std::to_string(minute++) }, { "type", m.type },
                  { "customer_id", customer }, { "amount", m.amount }, { "paid_amount", paid },
                  { "debt_amount", credit || m.paidInFull ? 0.0 : m.amount }, { "created_at", when },
                  // The kuruş columns as the legacy program fills them: each amount rounded.
                  { "amount_minor", std::llround(m.amount * 100) }, { "paid_amount_minor", std::llround(paid * 100) } });
        }
    };
    const auto customer = [&](const std::string &id, std::optional<double> balance) {
        put(*legacy, "customers", { { "id", id }, { "name", "Yarım " + id }, { "balance", 0.0 } });
        SQLite::Statement update(*legacy, balance
                                         ? "UPDATE customers SET balance = ? WHERE id = ?"
                                         : "UPDATE customers SET balance = (SELECT SUM(balance_effect) FROM "
                                           "v_customer_ledger_effect WHERE customer_id = ?1) WHERE id = ?1");
        if (balance)
            update.bind(1, *balance);
        update.bind(balance ? 2 : 1, id);
        update.exec();
    };
    // Rounded one by one these book −74.07 + 3 × 12.35 + 3 × 0.01 = −36.99 against −37.02.
    ledgerOf("c-3", { { "manual_debt", 74.07 }, { "collection", 12.345 }, { "collection", 12.345 },
                      { "collection", 12.345 }, { "payment", 0.005 }, { "payment", 0.005 },
                      { "payment", 0.005 } });
    customer("c-3", std::nullopt);
    // −1.005 lira is −100.4999… kuruş in doubles, its neighbour below −100.5000…1: the balances
    // round to −100 and −101 while both ledgers sum to −1.005. A sale paid in full comes last.
    const std::vector<Movement> halfKurus { { "manual_debt", 1.0 }, { "manual_debt", 0.005 },
                                            { "sale", 5.0, true } };
    ledgerOf("c-4", halfKurus);
    customer("c-4", -1.005);
    ledgerOf("c-5", halfKurus);
    customer("c-5", std::nextafter(-1.005, -2.0));

    const MigrationReport report = run();
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_NO_THROW(MigrationReconciliation::verify(*legacy, target()));
    EXPECT_EQ(rowsOf(target(), "SELECT id, balance_cents FROM customers WHERE id IN ('c-3', 'c-4', 'c-5') ORDER BY id"),
              (Table { { "c-3", "-3702" }, { "c-4", "-100" }, { "c-5", "-101" } }));

    // Each row books within a kuruş of its legacy amount, and the balances run on from row to row
    // to the customer's balance.
    SQLite::Statement legacyAmounts(*legacy, "SELECT id, amount FROM financial_transactions");
    std::map<std::string, double> sources;
    while (legacyAmounts.executeStep())
        sources[legacyAmounts.getColumn(0).getString()] = legacyAmounts.getColumn(1).getDouble();
    for (const char *id : { "c-3", "c-4", "c-5" }) {
        SCOPED_TRACE(id);
        SQLite::Statement rows(target(), "SELECT e.id, e.entry_type, e.amount_cents, e.balance_after_cents, "
                                         "c.balance_cents FROM ledger_entries e JOIN customers c ON "
                                         "c.id = e.customer_id WHERE c.id = ? ORDER BY e.created_at, e.rowid");
        rows.bind(1, id);
        qint64 balance = 0;
        qint64 customerBalance = 1;
        int count = 0;
        while (rows.executeStep()) {
            ++count;
            const std::string entry = rows.getColumn(1).getString();
            const qint64 amount = rows.getColumn(2).getInt64();
            EXPECT_LE(std::fabs(double(amount) - sources[rows.getColumn(0).getString()] * 100.0), 1.0)
                    << rows.getColumn(0).getString();
            if (entry != "SALE_PAID")
                balance += entry.find("DEBT") != std::string::npos ? -amount : amount;
            EXPECT_EQ(rows.getColumn(3).getInt64(), balance) << rows.getColumn(0).getString();
            customerBalance = rows.getColumn(4).getInt64();
        }
        EXPECT_EQ(count, std::string(id) == "c-3" ? 7 : 3);
        EXPECT_EQ(balance, customerBalance);
    }
}

TEST_F(MigrationBridgeEngineTest, FailureInTheSalesStepKeepsTheCatalogueCountersOnly)
{
    put(*legacy, "sales", { { "id", "s-bad" }, { "total_amount", 10.0 }, { "paid_amount", 20.0 } });
    const MigrationReport report = run();
    EXPECT_FALSE(report.isSuccess);
    EXPECT_EQ(report.customersMigrated, 3);
    EXPECT_EQ(report.productsMigrated, 2);
    EXPECT_EQ(report.usersMigrated, 1);
    EXPECT_EQ(report.salesMigrated, 0);
    EXPECT_EQ(report.saleItemsMigrated, 0);
    EXPECT_EQ(report.ledgerEntriesMigrated, 0);
    EXPECT_EQ(report.discrepancies.size(), 1u);
    expectTargetEmpty();
}

TEST_F(MigrationBridgeEngineTest, LegacyFaultsThatNeedNotStopTheCopyAreCarriedSoundly)
{
    // A second sale with a receipt number already used keeps its id as its number; a deleted
    // sale stays out of the live sales with its lines; a "REFUND" sale keeps its negative
    // amounts; a refund already made into a sale of its own is not carried twice.
    put(*legacy, "sales", { { "id", "s-dup" }, { "receipt_no", "F-1" }, { "total_amount", 5.0 }, { "paid_amount", 5.0 } });
    put(*legacy, "sales", { { "id", "s-del" }, { "receipt_no", "F-9" }, { "total_amount", 10.0 }, { "paid_amount", 50.0 },
                            { "is_deleted", 1 } });
    put(*legacy, "sales", { { "id", "s-gone" }, { "receipt_no", "F-8" }, { "total_amount", 10.0 }, { "paid_amount", 10.0 },
                            { "deleted_at", kStamp } });
    put(*legacy, "sale_items", { { "id", "si-del" }, { "sale_id", "s-del" }, { "product_id", "p-cola" },
                                 { "unit_price", 10.0 }, { "subtotal", 10.0 } });
    put(*legacy, "sales", { { "id", "s-ret" }, { "receipt_no", "REF-F-2" }, { "total_amount", -25.0 }, { "paid_amount", -25.0 },
                            { "status", "REFUND" } });
    put(*legacy, "refunds", { { "id", "s-ret" }, { "sale_id", "s-2" }, { "amount", 25.0 }, { "refund_method", "cash" } });
    put(*legacy, "refunds", { { "id", "r-2" }, { "sale_id", "s-1" }, { "amount", 30.0 }, { "refund_method", "balance" },
                              { "created_at", "2024-01-16T10:00:00.000" } });
    put(*legacy, "refunds", { { "id", "r-x" }, { "sale_id", "s-1" }, { "amount", 5.0 }, { "refund_method", "cash" },
                              { "status", "cancelled" } });
    put(*legacy, "refunds", { { "id", "r-del" }, { "sale_id", "s-del" }, { "amount", 5.0 }, { "refund_method", "cash" } });

    const MigrationReport report = run();
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(report.salesMigrated, 7); // every legacy row read
    EXPECT_EQ(rowsOf(target(), "SELECT id, receipt_no, total_cents, paid_cents, debt_cents, status FROM sales "
                               "WHERE id NOT IN ('s-1', 's-2', 's-3') ORDER BY id"),
              (Table { { "r-1", "REF-F-1", "-2000", "-2000", "0", "REFUND" },
                       { "r-2", "REF-F-1-2", "-3000", "0", "-3000", "REFUND" },
                       { "s-dup", "s-dup", "500", "500", "0", "completed" },
                       { "s-ret", "REF-F-2", "-2500", "-2500", "0", "REFUND" } }));
    EXPECT_EQ(rowsOf(target(), "SELECT payment_type, amount_cents FROM sale_payments WHERE sale_id = 'r-2'"),
              (Table { { "on_account", "-3000" } }));
    EXPECT_EQ(count("sale_items WHERE sale_id = 's-del'"), "0");
}

TEST_F(MigrationBridgeEngineTest, NarrowScopeCopiesCustomersProductsAndSalesOnly)
{
    const MigrationReport report = run(false);
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(report.usersMigrated, 0);
    EXPECT_EQ(report.categoriesMigrated, 0);
    EXPECT_EQ(report.saleItemsMigrated, 0);
    EXPECT_EQ(count("users"), "0");
    EXPECT_EQ(count("categories"), "0");
    EXPECT_EQ(count("sale_items"), "0");
    EXPECT_EQ(count("sales WHERE status != 'REFUND'"), "3");
    EXPECT_EQ(valueOf(target(), "SELECT COUNT(*) FROM products WHERE category_id IS NOT NULL"), "0");
    EXPECT_EQ(valueOf(target(), "SELECT value FROM app_settings WHERE key = 'legacy_migration_completed'"), "true");
}

TEST_F(MigrationBridgeEngineTest, EmptyLegacyFileStillCompletes)
{
    const QString emptyPath = m_dir.filePath(QStringLiteral("empty.db"));
    SQLite::Database empty(emptyPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    const MigrationReport report = MigrationBridgeEngine(m_target).run(empty, true, std::nullopt);
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(report.customersMigrated + report.productsMigrated + report.salesMigrated
                      + report.ledgerEntriesMigrated + report.outboxEventsMigrated,
              0);
    EXPECT_EQ(rowsOf(target(), "SELECT key, value FROM app_settings ORDER BY key"),
              (Table { { "legacy_migration_completed", "true" }, { "legacy_migration_rules", "2" },
                       { "tenant_id", "legacy_store" } }));
}

TEST_F(MigrationBridgeEngineTest, SafetyCopyIsTakenBesideTheGivenFileAndReplacedByTheNextRun)
{
    const QString backup = m_dir.filePath(QStringLiteral("backup.db"));
    EXPECT_TRUE(run(true, m_dir.filePath(QStringLiteral("missing.db"))).isSuccess);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing.db.backup"))));

    {
        QFile first(backup);
        ASSERT_TRUE(first.open(QIODevice::WriteOnly));
        first.write("first");
    }
    EXPECT_TRUE(run(true, backup).isSuccess);
    {
        QFile second(backup);
        ASSERT_TRUE(second.open(QIODevice::WriteOnly));
        second.write("second copy");
    }
    EXPECT_TRUE(run(true, backup).isSuccess);
    QFile copy(backup + QStringLiteral(".backup"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("second copy"));
}

// The runner the start-up installs: the copy runs on a worker thread with its own read-only
// connection, and the progress comes from there.
TEST_F(MigrationBridgeEngineTest, RunnerCopiesOnAWorkerThreadAndReportsProgress)
{
    legacy.reset();
    std::atomic<int> offThread { 0 };
    std::atomic<int> calls { 0 };
    std::atomic<bool> reachedEnd { false };
    QThread *const gui = QThread::currentThread();
    MigrationRunnerArgs args;
    args.legacyPath = legacyPath;
    args.targetDb = m_target;
    args.onProgress = [&](const QString &, const QString &, double fraction) {
        ++calls;
        if (QThread::currentThread() != gui)
            ++offThread;
        if (fraction >= 1.0)
            reachedEnd = true;
    };
    const MigrationRunner runner = makeMigrationRunner();
    const MigrationReport report = QCoro::waitFor(runner(std::move(args)));
    ASSERT_TRUE(report.isSuccess) << report.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(report.salesMigrated, 3);
    EXPECT_GT(calls.load(), 3);
    EXPECT_EQ(offThread.load(), calls.load());
    EXPECT_TRUE(reachedEnd.load());
    EXPECT_EQ(count("sales"), "4");

    MigrationRunnerArgs missing;
    missing.legacyPath = m_dir.filePath(QStringLiteral("no-such.db"));
    missing.targetDb = m_target;
    const MigrationReport failed = QCoro::waitFor(runner(std::move(missing)));
    EXPECT_FALSE(failed.isSuccess);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).startsWith(QStringLiteral("Eski veritabanı okunamadı")));
}

} // namespace
} // namespace korvane::core_next
