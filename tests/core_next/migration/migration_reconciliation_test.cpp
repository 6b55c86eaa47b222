// The proof that a Core Next copy holds what the legacy file holds, on a real legacy file and a
// real Core Next file written to agree, each case then bending one figure.

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_reconciliation.h"
#include "fixtures/legacy_fixture.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace korvane::core_next {
namespace {

class MigrationReconciliationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString legacyPath = m_dir.filePath(QStringLiteral("korvane_pos.db"));
        test::writeFreshDatabase(legacyPath);
        legacy = std::make_unique<SQLite::Database>(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
        // The rows below are written as a shop of any age may hold them; today's ledger guards
        // would recompute the balances.
        for (const char *trigger : { "trg_ft_block_update", "trg_ft_block_delete", "trg_ft_insert",
                                     "trg_ft_update", "trg_ft_delete" })
            legacy->exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        legacy->exec("PRAGMA foreign_keys = OFF");
        legacy->exec(R"sql(
DELETE FROM customers;
INSERT INTO customers (id, name, balance, balance_minor, created_at, updated_at) VALUES
  ('  ', 'Peşin', 0, 0, 't', 't'),
  ('c1', 'Ayşe', 12.345, 0, 't', 't');
INSERT INTO products (id, name, price, quantity, created_at, updated_at) VALUES
  ('p1', 'Çay', 10.0, 10.0005, 't', 't'),
  ('p2', 'Şeker', 5.0, 4, 't', 't');
INSERT INTO products (id, name, price, quantity, sale_type, unit, created_at, updated_at) VALUES
  ('p3', 'Fındık', 80.0, 0, 'weighed', 'kg', 't', 't');
INSERT INTO sales (id, customer_id, receipt_no, total_amount, total_amount_minor, paid_amount,
                   paid_amount_minor, created_at, updated_at, is_deleted) VALUES
  ('s1', 'c1', 'R1', 100.50, 0, 50.0, 5000, 't', 't', 0),
  ('s3', NULL, 'R3', 20.0, 2000, 20.0, 2000, 't', 't', 0),
  ('s2', NULL, 'R2', 7.0, 700, 7.0, 700, 't', 't', 1);
INSERT INTO sale_items (id, sale_id, product_id, product_name, quantity, unit_price, subtotal,
                        created_at) VALUES
  ('i1', 's1', 'p1', 'Çay', 1, 100.5, 100.5, 't'),
  ('i4', 's1', 'p3', 'Fındık', 0.75, 80.0, 60.0, 't'),
  ('i2', 's2', 'p2', 'Şeker', 1, 7.0, 7.0, 't'),
  ('i3', 'gone', 'p2', 'Şeker', 1, 7.0, 7.0, 't');
INSERT INTO financial_transactions (id, type, customer_id, amount, created_at, is_deleted) VALUES
  ('f1', 'SALE', 'c1', 12.345, 't', 0),
  ('f2', 'SALE', 'c1', 3.0, 't', 1),
  ('f3', 'SALE', '', 20.0, 't', 0);
INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) VALUES
  ('r1', 's1', 25.0, 'cash', 'Bozuk', 't');
INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, quantity, unit_refund_amount,
                          subtotal) VALUES
  ('ri1', 'r1', 'i4', 'p3', 0.25, 80.0, 20.0);
)sql");

        m_target = CoreAppDatabase::open(m_dir.filePath(QStringLiteral("korvane_core_v2.db")));
        target().exec(R"sql(
INSERT INTO customers (id, name, balance_cents, updated_at) VALUES
  ('customer-pesin-default', 'Peşin', 0, 0),
  ('c1', 'Ayşe', 1235, 0);
INSERT INTO products (id, barcode, name, price_cents, stock_quantity, updated_at) VALUES
  ('p1', '8690001', 'Çay', 1000, 10.0, 0),
  ('p2', '8690002', 'Şeker', 500, 4.0, 0);
INSERT INTO products (id, barcode, name, price_cents, stock_quantity, unit, updated_at) VALUES
  ('p3', 'p3', 'Fındık', 8000, 0, 'kg', 0);
INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, total_cents, paid_cents, status,
                   created_at) VALUES
  ('s1', 'R1', 'c1', 10050, 10050, 5000, 'COMPLETED', 0),
  ('s3', 'R3', NULL, 2000, 2000, 2000, 'COMPLETED', 0),
  ('r1', 'R1-IADE', 'c1', -2500, -2500, -2500, 'REFUND', 0);
INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, unit_price_cents,
                        quantity, vat_rate, total_cents) VALUES
  ('i1', 's1', 'p1', '8690001', 'Çay', 10050, 1, 20, 10050),
  ('i4', 's1', 'p3', 'p3', 'Fındık', 8000, 750, 20, 6000),
  ('ri1', 'r1', 'p3', 'p3', 'Fındık', 8000, 250, 20, -2000);
INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, created_at) VALUES
  ('sp1', 's1', 'cash', 5000, 0),
  ('sp2', 's1', 'onAccount', 5050, 0),
  ('sp3', 's3', 'cash', 2000, 0),
  ('sp4', 'r1', 'cash', -2500, 0);
INSERT INTO ledger_entries (id, customer_id, reference_sale_id, entry_type, amount_cents,
                            balance_after_cents, description, created_at) VALUES
  ('l1', 'c1', 's1', 'SALE', 1235, 1235, 'Satış', 10);
)sql");
        target().exec("PRAGMA foreign_keys = OFF");
    }

    SQLite::Database &target() { return m_target->targetDb(); }

    // The message of the first failing check, empty when every check passes.
    QString verify()
    {
        try {
            MigrationReconciliation::verify(*legacy, target(), [this] { ++m_finalChecks; });
        } catch (const ReconciliationException &error) {
            return error.message();
        }
        return {};
    }

    test::TempDir m_dir;
    std::unique_ptr<SQLite::Database> legacy;
    std::shared_ptr<CoreAppDatabase> m_target;
    int m_finalChecks = 0;
};

// The two files agree: a stock 0.0005 apart, a balance of 12.345 lira as 1235 kuruş, a blank
// customer id as the walk-in customer, a deleted sale, a deleted movement and an orphan line left
// out, a refund carried as a refund row, a weighed line and its refund line in grams.
TEST_F(MigrationReconciliationTest, AgreeingFilesPass)
{
    EXPECT_EQ(verify(), QString());
    EXPECT_EQ(m_finalChecks, 1);
}

TEST_F(MigrationReconciliationTest, EachDisagreementNamesItsFigureAndBothValues)
{
    const struct
    {
        const char *name;
        const char *legacySql;
        const char *targetSql;
        QString message;
    } cases[] = {
        { "pass without payments table", "", "DROP TABLE sale_payments", QString() },
        { "more products in the copy pass", "",
          "INSERT INTO products (id, barcode, name, price_cents, updated_at) VALUES ('x', 'x', 'x', 1, 0)",
          QString() },
        { "product count", "", "DELETE FROM products WHERE id = 'p2'",
          QStringLiteral("Ürün mutabakat sapması: Hedef (2) < Kaynak (3)") },
        { "stock total", "", "UPDATE products SET stock_quantity = 10.5 WHERE id = 'p1'",
          QStringLiteral("Stok miktar mutabakat sapması: Hedef (14.5) != Kaynak (14.0005)") },
        { "stock per product", "",
          "UPDATE products SET stock_quantity = 11.0 WHERE id = 'p1';"
          "UPDATE products SET stock_quantity = 3.0 WHERE id = 'p2'",
          QStringLiteral("Ürün bazlı stok sapması: Ürün p1 için Hedef (11.0) != Kaynak (10.0005)") },
        { "customer count", "", "DELETE FROM customers WHERE id = 'c1'",
          QStringLiteral("Müşteri mutabakat sapması: Hedef (1) < Kaynak (2)") },
        { "balance total", "", "UPDATE customers SET balance_cents = 1234 WHERE id = 'c1'",
          QStringLiteral("Müşteri bakiye mutabakat sapması: Hedef (1234 kuruş) != Kaynak (1235 kuruş)") },
        { "balance of the walk-in customer", "",
          "UPDATE customers SET balance_cents = 1234 WHERE id = 'c1';"
          "UPDATE customers SET balance_cents = 1 WHERE id = 'customer-pesin-default'",
          QStringLiteral("Müşteri bazlı bakiye sapması: Müşteri customer-pesin-default için Hedef (1 "
                         "kuruş) != Kaynak (0 kuruş)") },
        { "a deleted sale carried as live", "",
          "INSERT INTO sales (id, receipt_no, subtotal_cents, total_cents, paid_cents, created_at) "
          "VALUES ('s2', 'R2', 700, 700, 700, 0)",
          QStringLiteral("Satış adet mutabakat sapması: Hedef (3) != Kaynak (2)") },
        { "sale total", "", "UPDATE sales SET total_cents = 10051 WHERE id = 's1'",
          QStringLiteral("Satış tutar mutabakat sapması: Hedef (12051 kuruş) != Kaynak (12050 kuruş)") },
        { "payments", "", "UPDATE sale_payments SET amount_cents = 4999 WHERE id = 'sp1'",
          QStringLiteral("Ödeme tutar mutabakat sapması: Hedef ödemeler (12049 kuruş) != Satış toplamı "
                         "(12050 kuruş)") },
        { "foreign keys", "",
          "INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, created_at) VALUES "
          "('lost', 'nowhere', 'cash', 0, 0)",
          QStringLiteral("Hedef veritabanında 1 adet yabancı anahtar ihlali tespit edildi.") },
        { "each sale's total", "",
          "UPDATE sales SET total_cents = 12050 WHERE id = 's1'; UPDATE sales SET total_cents = 0 WHERE id = 's3'",
          QStringLiteral("Satış bazlı tutar sapması: Satış s1 için Hedef (12050 kuruş) != Kaynak (10050 kuruş)") },
        { "each sale's paid amount", "", "UPDATE sales SET paid_cents = 5001 WHERE id = 's1'",
          QStringLiteral("Satış bazlı tahsilat sapması: Satış s1 için Hedef (5001 kuruş) != Kaynak (5000 kuruş)") },
        { "ledger's last balance", "", "UPDATE ledger_entries SET balance_after_cents = 1200",
          QStringLiteral("Cari defter bakiye sapması: Müşteri c1 için Son hareket (1200 kuruş) != Bakiye "
                         "(1235 kuruş)") },
        { "ledger entries", "",
          "INSERT INTO ledger_entries (id, customer_id, entry_type, amount_cents, balance_after_cents, "
          "description, created_at) VALUES ('l0', 'c1', 'SALE', 300, 300, 'x', 5)",
          QStringLiteral("Cari defter hareket adedi sapması: Müşteri c1 için Hedef (2) != Kaynak (1)") },
        { "a legacy movement left behind",
          "INSERT INTO financial_transactions (id, type, customer_id, amount, created_at) VALUES "
          "('f4', 'PAYMENT', ' c1 ', 0, 't')",
          "", QStringLiteral("Cari defter hareket adedi sapması: Müşteri c1 için Hedef (1) != Kaynak (2)") },
        { "sale lines", "", "DELETE FROM sale_items",
          QStringLiteral("Satış kalemi adet mutabakat sapması: Hedef (0) != Kaynak (2)") },
        { "a line under another id", "", "UPDATE sale_items SET id = 'i5' WHERE id = 'i4'",
          QStringLiteral("Satış kalemi miktar sapması: Kalem i4 için Hedef (null) != Kaynak (0.75 kg)") },
        { "a line's pieces", "", "UPDATE sale_items SET quantity = 2 WHERE id = 'i1'",
          QStringLiteral("Satış kalemi miktar sapması: Kalem i1 için Hedef (2.0 adet) != Kaynak (1.0 adet)") },
        { "a weighed line in kilograms", "", "UPDATE sale_items SET quantity = 0.75 WHERE id = 'i4'",
          QStringLiteral("Satış kalemi miktar sapması: Kalem i4 için Hedef (0.00075 kg) != Kaynak (0.75 kg)") },
        { "a weighed line a gram off", "", "UPDATE sale_items SET quantity = 751 WHERE id = 'i4'",
          QStringLiteral("Satış kalemi miktar sapması: Kalem i4 için Hedef (0.751 kg) != Kaynak (0.75 kg)") },
        { "a refund line in kilograms", "", "UPDATE sale_items SET quantity = 0.25 WHERE id = 'ri1'",
          QStringLiteral("İade kalemi miktar sapması: Kalem ri1 için Hedef (0.00025 kg) != Kaynak (0.25 kg)") },
        { "refund amount", "", "UPDATE sales SET total_cents = -2000 WHERE id = 'r1'",
          QStringLiteral("İade mutabakat sapması: İade r1 için Hedef (2000 kuruş) != Kaynak (2500 kuruş)") },
        { "refund missing", "",
          "DELETE FROM sale_payments WHERE sale_id = 'r1'; DELETE FROM sale_items WHERE sale_id = 'r1'; "
          "DELETE FROM sales WHERE id = 'r1'",
          QStringLiteral("İade mutabakat sapması: İade r1 için Hedef (null kuruş) != Kaynak (2500 kuruş)") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        legacy->exec("SAVEPOINT bend");
        target().exec("SAVEPOINT bend");
        if (*c.legacySql)
            legacy->exec(c.legacySql);
        if (*c.targetSql)
            target().exec(c.targetSql);
        const QString message = verify();
        EXPECT_EQ(message, c.message);
        legacy->exec("ROLLBACK TO bend; RELEASE bend");
        target().exec("ROLLBACK TO bend; RELEASE bend");
    }
    EXPECT_EQ(verify(), QString());
}

// An index that no longer matches its table, seen by a connection opened afterwards, as the
// coordinator's own connection sees the copy.
TEST_F(MigrationReconciliationTest, ADamagedCopyFailsItsIntegrityCheck)
{
    {
        SQLite::Database writer(target().getFilename(), SQLite::OPEN_READWRITE);
        writer.exec("CREATE INDEX damaged ON products (name); PRAGMA writable_schema = ON;"
                    "UPDATE sqlite_master SET sql = 'CREATE INDEX damaged ON products (barcode)' "
                    "WHERE name = 'damaged'; PRAGMA writable_schema = OFF");
    }
    SQLite::Database copy(target().getFilename(), SQLite::OPEN_READONLY);
    const QString prefix = QStringLiteral("Hedef veritabanı PRAGMA integrity_check başarısız: ");
    try {
        MigrationReconciliation::verify(*legacy, copy);
        ADD_FAILURE() << "the damaged copy passed";
    } catch (const ReconciliationException &error) {
        EXPECT_TRUE(error.message().startsWith(prefix) && error.message().size() > prefix.size())
                << error.message();
    }
}

// A legacy products table with neither quantity column cannot be compared: the database error
// reaches the caller, not a mismatch.
TEST_F(MigrationReconciliationTest, ALegacyTableWithoutItsColumnsFailsAsADatabaseError)
{
    legacy->exec("ALTER TABLE products RENAME COLUMN quantity TO amount");
    target().exec("UPDATE products SET stock_quantity = 0");
    EXPECT_THROW(MigrationReconciliation::verify(*legacy, target()), SQLite::Exception);
}

} // namespace
} // namespace korvane::core_next
