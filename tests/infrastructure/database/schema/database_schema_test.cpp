#include "infrastructure/database/schema/database_schema.h"

#include "infrastructure/database/schema/database_schema_auxiliary.h"
#include "infrastructure/database/schema/schema_fixture.h"
#include "infrastructure/database/schema/schema_objects.h"
#include "platform/clock/clock.h"

#include <gmock/gmock.h>

#include <map>
#include <set>

namespace korvane::test {
namespace {

using SchemaTest = LegacySchemaTest;

// Maps "type:name" to the stored SQL. Automatic indexes have NULL there, which COALESCE turns into
// an empty string, so they take part in the comparison by name.
std::map<std::string, std::string> schemaDump(SQLite::Database &db)
{
    std::map<std::string, std::string> objects;
    SQLite::Statement query(db, "SELECT type || ':' || name, COALESCE(sql, '') FROM sqlite_master");
    while (query.executeStep())
        objects[query.getColumn(0).getString()] = query.getColumn(1).getString();
    return objects;
}

std::set<std::string> columnsOf(SQLite::Database &db, const std::string &table)
{
    std::set<std::string> columns;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    while (query.executeStep())
        columns.insert(query.getColumn(0).getString());
    return columns;
}

TEST_F(SchemaTest, SecondRunChangesNoObjectNorSeededRow)
{
    // The seeded rows are moved away from their seed values first. A second run that replaced
    // them, rather than leaving existing rows alone, would then show: 42 would fall back to the
    // seed and 'Silo A' to the seeded name.
    exec("UPDATE order_number_sequence SET next_value = 42");
    exec("UPDATE warehouses SET name = 'Silo A' WHERE id = 'wh-main'");
    exec("UPDATE ledger_bypass_flag SET active = 1");
    // Taken after the updates and before the second run; it holds definitions, not rows, so the
    // seeded rows are checked one by one below.
    const auto before = schemaDump(db());

    const SchemaCreation again = DatabaseSchema::createAll(db());

    // The result has to report the search index as present even when this run found it already
    // there.
    EXPECT_TRUE(again.productSearchIndex);
    EXPECT_EQ(schemaDump(db()), before);
    EXPECT_EQ(scalar("SELECT next_value FROM order_number_sequence").getInt(), 42);
    // The counts catch a run that keeps the changed row but adds another seed beside it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM order_number_sequence").getInt(), 1);
    EXPECT_EQ(scalar("SELECT name FROM warehouses WHERE id = 'wh-main'").getString(), "Silo A");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM warehouses").getInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ledger_bypass_flag").getInt(), 1);
    EXPECT_EQ(scalar("SELECT active FROM ledger_bypass_flag").getInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM print_design_profiles").getInt(), 3);
}

TEST_F(SchemaTest, FreshFileIsConsistent)
{
    EXPECT_EQ(scalar("PRAGMA integrity_check").getString(), "ok");
    SQLite::Statement fkCheck(db(), "PRAGMA foreign_key_check");
    EXPECT_FALSE(fkCheck.executeStep());
    // The opener sets the version; the schema leaves it alone.
    EXPECT_EQ(scalar("PRAGMA user_version").getInt(), 0);
    // Pins the number itself, so raising the schema version fails here until this line is raised
    // with it.
    EXPECT_EQ(kLegacySchemaVersion, 63);
    // The settings row belongs to the opener too.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings").getInt(), 0);
}

// Compares the list in both directions: a table created but not listed fails, and so does a name
// listed but not created.
TEST_F(SchemaTest, AllowListIsExactlyTheTablesOfTheFile)
{
    QStringList inFile;
    // Leaves out SQLite's internal tables and the full-text index with the shadow tables that
    // carry its name as a prefix. The remaining names come sorted, and since the lists are
    // compared in order, `tableNames` has to return them in that order too.
    SQLite::Statement query(db(),
                            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                            "'sqlite_%' AND name NOT LIKE 'product_search_fts%' ORDER BY name");
    while (query.executeStep())
        inFile.append(QString::fromStdString(query.getColumn(0).getString()));

    EXPECT_EQ(DatabaseSchema::tableNames(), inFile);
    EXPECT_EQ(DatabaseSchema::tableNames().size(), 42);
    EXPECT_TRUE(DatabaseSchema::isSchemaTable(QStringLiteral("financial_transactions")));
    // A name that merely begins like a real table has to be refused, so the check must match the
    // whole string.
    EXPECT_FALSE(DatabaseSchema::isSchemaTable(QStringLiteral("products; DROP TABLE products")));
    EXPECT_FALSE(DatabaseSchema::isSchemaTable(QStringLiteral("sqlite_master")));
    for (const QString &view : DatabaseSchema::viewNames())
        EXPECT_TRUE(hasObject("view", view.toStdString())) << view;
}

// A statement declared but left out of the creation order would go unnoticed otherwise.
TEST_F(SchemaTest, EveryDeclaredTableAndIndexIsCreated)
{
    // Counts what the groups declare, to be set against the catalogue's own count at the end.
    int declared = 0;
    for (const auto group : { schema::businessTables(),
                              schema::bookkeepingTables(),
                              schema::ledgerAuditTables(),
                              schema::terminalAndInstallmentTables(),
                              schema::hazelnutTables(),
                              schema::printingTables() }) {
        for (const schema::SchemaObject &object : group) {
            // Row objects are seed data and have no entry of their own in sqlite_master.
            if (object.kind == schema::SchemaObjectKind::Row)
                continue;
            ++declared;
            const char *type = object.kind == schema::SchemaObjectKind::Table ? "table" : "index";
            EXPECT_TRUE(hasObject(type, std::string(object.name))) << object.name;
        }
    }
    // The loop finds objects declared but not created; equal counts also rule out objects created
    // but not declared. Indexes that SQLite makes for keys are named sqlite_autoindex_…, so the
    // first pattern drops them.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'index') AND "
                     "name NOT LIKE 'sqlite_%' AND name NOT LIKE 'product_search_fts%'")
                      .getInt(),
              declared);
}

// Spot checks of the columns that readers and writers elsewhere rely on by name.
TEST_F(SchemaTest, TablesCarryTheColumnsTheirReadersUse)
{
    // A selection, not the full column lists: further columns in these tables do not fail the
    // test.
    const std::map<std::string, std::vector<std::string>> expected = {
        { "users",
          { "business_code", "username", "pin_hash", "failed_pin_attempts", "permissions" } },
        { "products",
          { "price",
            "price_minor",
            "quantity",
            "sku",
            "sale_type",
            "minimum_weight_grams",
            "origin" } },
        { "customers", { "normalized_name", "balance", "balance_minor", "credit_limit_minor" } },
        { "sales", { "receipt_no", "idempotency_key", "fsm_state", "discount_amount_minor" } },
        { "financial_transactions",
          { "type", "debt_amount", "reference_id", "logical_clock", "deleted_at", "is_synced" } },
        { "refund_items", { "refund_id", "sale_item_id", "unit_refund_amount" } },
        { "orders", { "order_number", "expected_delivery_date", "discount_amount" } },
        { "sync_outbox_v4", { "mutation_id", "base_revision", "state", "attempts" } },
        { "settings",
          { "sound_notification_enabled",
            "label_printer_ip",
            "sms_sim_subscription_id",
            "active_receipt_printer_id",
            "active_label_printer_id",
            "label_order_font_size" } },
        { "business_profile", { "version", "tax_included" } },
        { "print_queue", { "status", "purpose", "device_id", "last_error" } },
        { "trigger_audit_logs", { "before_balance", "after_balance", "timestamp" } },
        { "terminal_payment_intents",
          { "idempotency_key", "terminal_transaction_id", "context_type" } },
        { "customer_installments", { "plan_id", "installment_no", "financial_transaction_id" } },
        { "hazelnut_price_cuts", { "base_price_50", "effective_price", "settlement_type" } },
        { "print_jobs", { "design_snapshot_json", "capability_snapshot_json", "next_attempt_at" } },
    };
    for (const auto &[table, columns] : expected) {
        const auto present = columnsOf(db(), table);
        for (const std::string &column : columns)
            EXPECT_TRUE(present.contains(column)) << table << "." << column;
    }
    // An exact count, so adding or dropping a settings column fails here even when the column is
    // not named above.
    EXPECT_EQ(columnsOf(db(), "settings").size(), 79u);
}

TEST_F(SchemaTest, DefaultsFillWhatWritersLeaveOut)
{
    // Gives just the columns this insert needs; the values read next come from the defaults.
    exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
         "VALUES ('869', 'Çay', 10.5, 3, 'now', 'now')");
    using Row = std::vector<std::string>;
    // `rowText` returns values as text, which keeps the storage type visible: the integer default
    // reads "5", where a real would read "5.0". An omitted is_synced becomes 1 for a product but 0
    // for a sale, so a writer of products that wants the row marked unsynced has to say so.
    EXPECT_EQ(rowText("SELECT min_stock, brand, unit, category, is_synced, sale_type, "
                      "minimum_weight_grams, origin FROM products WHERE id = '869'"),
              (Row { "5", "", "adet", "Genel", "1", "piece", "20", "TÜRKİYE" }));

    exec("INSERT INTO sales (id, total_amount, created_at, updated_at) VALUES ('s', 1, 'n', 'n')");
    EXPECT_EQ(scalar("SELECT is_synced FROM sales").getInt(), 0);
    EXPECT_EQ(scalar("SELECT fsm_state FROM sales").getString(), "completed");

    exec("INSERT INTO settings (business_name, business_phone, business_address, created_at) "
         "VALUES ('', '', '', 'n')");
    // The texts are compared in full, including the currency sign and the Turkish letters, so a
    // default damaged by a wrong encoding fails. The minimum amount reads "100.0" because the
    // column holds a real, while paper_width reads "80".
    EXPECT_EQ(rowText("SELECT currency, qr_format, receipt_footer_text, paper_width, "
                      "sms_auto_debt_reminder_min_amount FROM settings"),
              (Row { "₺",
                     "type|id|timestamp|customerId|amount|hash",
                     "Bizi tercih ettiğiniz için teşekkür ederiz!",
                     "80",
                     "100.0" }));
}

// Each row is a statement the schema must refuse, after the setup rows below exist.
TEST_F(SchemaTest, ConstraintsRefuseInvalidRows)
{
    // Parents go in before the rows that refer to them: the customer and product before the sale,
    // and both sale and product before the sale line.
    exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES ('c1', 'A', 'n', 'n')");
    exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
         "VALUES ('p1', 'P', 1, 1, 'n', 'n')");
    exec("INSERT INTO sales (id, customer_id, total_amount, created_at, updated_at, "
         "idempotency_key) VALUES ('s1', 'c1', 10, 'n', 'n', 'key-1')");
    exec("INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, subtotal, "
         "created_at) VALUES ('si1', 's1', 'p1', 1, 10, 10, 'n')");
    exec("INSERT INTO users (id, name, email, password_hash, role, created_at, updated_at, "
         "username, business_code) VALUES ('u1', 'U', 'a@x', 'h', 'admin', 'n', 'n', 'kasa', "
         "'B1')");
    exec("INSERT INTO cash_counts (id, date, created_at, updated_at) VALUES ('k1', '2026-01-01', "
         "'n', 'n')");
    exec("INSERT INTO terminal_payment_intents (id, idempotency_key, terminal_transaction_id, "
         "amount, currency, state, context_type, created_at, updated_at) "
         "VALUES ('t1', 'ik', 'tt', 5, 'TRY', 'pending', 'sale', 'n', 'n')");

    // SQLite's messages begin with the kind of constraint and then give details, so these prefixes
    // are matched as substrings and the table and column names stay out of the expectation.
    const char *unique = "UNIQUE constraint failed";
    const char *foreignKey = "FOREIGN KEY constraint failed";
    const char *check = "CHECK constraint failed";
    const char *notNull = "NOT NULL constraint failed";
    struct Refusal
    {
        const char *what;
        const char *reason;
        std::string sql;
    };
    // Every row is meant to break one rule while satisfying the others, so that the reason
    // reported is the one under test. The second user takes a new id and a new e-mail and repeats
    // just 'kasa' in 'B1'. The refund of 0 names the existing sale 's1', so the amount is what
    // gets refused, not the reference. The two intents each repeat one of the two unique values
    // and change the other. The second default receipt profile collides with the seeded one, not
    // with a row inserted above.
    const std::vector<Refusal> refused = {
        { "sale with a taken idempotency key",
          unique,
          "INSERT INTO sales (id, total_amount, created_at, updated_at, idempotency_key) "
          "VALUES ('s2', 1, 'n', 'n', 'key-1')" },
        { "sale of an unknown customer",
          foreignKey,
          "INSERT INTO sales (id, customer_id, total_amount, created_at, updated_at) "
          "VALUES ('s3', 'nobody', 1, 'n', 'n')" },
        { "same user name in one business",
          unique,
          "INSERT INTO users (id, name, email, password_hash, role, created_at, updated_at, "
          "username, business_code) VALUES ('u2', 'U', 'b@x', 'h', 'admin', 'n', 'n', 'kasa', "
          "'B1')" },
        { "second counter row",
          check,
          "INSERT INTO order_number_sequence (id, next_value) VALUES (2, 5)" },
        { "counter at zero", check, "UPDATE order_number_sequence SET next_value = 0" },
        { "refund of nothing",
          check,
          "INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) "
          "VALUES ('r0', 's1', 0, 'cash', 'x', 'n')" },
        { "second count of a day",
          unique,
          "INSERT INTO cash_counts (id, date, created_at, updated_at) VALUES ('k2', '2026-01-01', "
          "'n', 'n')" },
        { "outbox row without state",
          notNull,
          "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, entity_id, operation, payload, "
          "created_at) VALUES ('m', 'sale', 's1', 'UPSERT', '{}', 'n')" },
        { "cursor without value", notNull, "INSERT INTO sync_cursor_v4 (key) VALUES ('global')" },
        { "intent with a taken idempotency key",
          unique,
          "INSERT INTO terminal_payment_intents (id, idempotency_key, terminal_transaction_id, "
          "amount, currency, state, context_type, created_at, updated_at) "
          "VALUES ('t2', 'ik', 'other', 5, 'TRY', 'pending', 'sale', 'n', 'n')" },
        { "intent with a taken terminal transaction",
          unique,
          "INSERT INTO terminal_payment_intents (id, idempotency_key, terminal_transaction_id, "
          "amount, currency, state, context_type, created_at, updated_at) "
          "VALUES ('t3', 'other', 'tt', 5, 'TRY', 'pending', 'sale', 'n', 'n')" },
        { "second default receipt profile",
          unique,
          "INSERT INTO print_design_profiles (id, name, kind, schema_version, renderer_version, "
          "definition_json, is_default, created_at, updated_at) "
          "VALUES ('mine', 'M', 'receipt', 1, 'escpos-v1', '{}', 1, 'n', 'n')" },
        { "job of no copies",
          check,
          "INSERT INTO print_jobs (id, kind, payload_json, copies, design_profile_id, "
          "design_snapshot_json, device_id, transport_snapshot_json, capability_snapshot_json, "
          "renderer_version, state, created_at, updated_at) "
          "VALUES ('j', 'receipt', '{}', 0, 'd', '{}', 'x', '{}', '{}', 'v', 'queued', 'n', 'n')" },
    };
    // A statement that unexpectedly succeeds gives an empty text, which lacks the expected reason
    // and fails under the name in `what`. Refused inserts store nothing, so the order of the list
    // does not matter.
    for (const Refusal &refusal : refused)
        EXPECT_THAT(failure(refusal.sql), ::testing::HasSubstr(refusal.reason)) << refusal.what;

    // What the same constraints let through.
    EXPECT_EQ(failure("INSERT INTO sales (id, total_amount, created_at, updated_at) "
                      "VALUES ('s4', 1, 'n', 'n'), ('s5', 1, 'n', 'n')"),
              "");
    // 'kasa' is taken in 'B1' but free in 'B2', so the name is unique per business and not
    // overall. The last two rows share 'B1' without a user name: SQLite treats NULLs in a unique
    // index as different from each other, so accounts without a name do not collide.
    EXPECT_EQ(failure("INSERT INTO users (id, name, email, password_hash, role, created_at, "
                      "updated_at, username, business_code) VALUES "
                      "('u3', 'U', 'c@x', 'h', 'admin', 'n', 'n', 'kasa', 'B2'), "
                      "('u4', 'U', 'd@x', 'h', 'admin', 'n', 'n', NULL, 'B1'), "
                      "('u5', 'U', 'e@x', 'h', 'admin', 'n', 'n', NULL, 'B1')"),
              "");
    // The id 'mine' is still free because the refused insert above left no row. The same profile
    // with is_default 0 passes, so the rule limits the default receipt profile and not the number
    // of receipt profiles.
    EXPECT_EQ(failure("INSERT INTO print_design_profiles (id, name, kind, schema_version, "
                      "renderer_version, definition_json, is_default, created_at, updated_at) "
                      "VALUES ('mine', 'M', 'receipt', 1, 'escpos-v1', '{}', 0, 'n', 'n')"),
              "");
}

// A sale's refunds are read on every return at the counter and for every pulled change of a
// sale; a scan of the whole table there grows with the shop's history.
TEST_F(SchemaTest, RefundsOfASaleAreSearchedThroughTheirIndex)
{
    // The second query also filters on the refund method; the sale must still be what narrows the
    // search.
    for (const char *query :
         { "SELECT amount, refund_method FROM refunds WHERE sale_id = ? AND status = 'completed'",
           "SELECT amount FROM refunds WHERE sale_id = ? AND refund_method = ?" }) {
        // EXPLAIN QUERY PLAN only plans the query, so the parameters can stay unbound and the
        // table empty.
        SQLite::Statement plan(db(), std::string("EXPLAIN QUERY PLAN ") + query);
        std::string details;
        while (plan.executeStep())
            details += plan.getColumn(3).getString() + '\n';
        // The fourth column holds the readable plan, such as "SEARCH refunds USING INDEX
        // idx_refunds_sale (sale_id=?)". An index extended to cover the query would read "USING
        // COVERING INDEX" and fail this match although the table is still not scanned.
        EXPECT_THAT(details, ::testing::HasSubstr("USING INDEX idx_refunds_sale")) << query;
    }
}

TEST_F(SchemaTest, SaleLinesFollowTheirSaleUnlessRefunded)
{
    exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
         "VALUES ('p1', 'P', 1, 1, 'n', 'n')");
    // Gives the sales one line each, with ids 'a-1' and 'b-1'; the sale id is bound twice, once to
    // build the line's id and once as its sale_id.
    for (const char *sale : { "a", "b" }) {
        exec("INSERT INTO sales (id, total_amount, created_at, updated_at) VALUES (?, 2, 'n', 'n')",
             sale);
        exec("INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, subtotal, "
             "created_at) VALUES (? || '-1', ?, 'p1', 2, 1, 2, 'n')",
             sale,
             sale);
    }
    // Sale 'b' alone gets a refund, and the refund names its line, so 'a' and 'b' differ in
    // nothing but that.
    exec("INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) "
         "VALUES ('r', 'b', 1, 'cash', 'x', 'n')");
    exec("INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, quantity, "
         "unit_refund_amount, subtotal) VALUES ('ri', 'r', 'b-1', 'p1', 1, 1, 1)");

    // The delete names just the sale; its line has to go through the cascade of the foreign key.
    exec("DELETE FROM sales WHERE id = 'a'");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sale_items WHERE sale_id = 'a'").getInt(), 0);

    using ::testing::HasSubstr;
    // A refused delete is undone as a whole, including any cascade it had begun, so 'b-1' is still
    // there for the checks that follow.
    EXPECT_THAT(failure("DELETE FROM sales WHERE id = 'b'"), HasSubstr("FOREIGN KEY"));
    EXPECT_THAT(failure("DELETE FROM sale_items WHERE id = 'b-1'"), HasSubstr("FOREIGN KEY"));
    // A sale line once per refund, and never a line of nothing.
    EXPECT_THAT(failure("INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, "
                        "quantity, unit_refund_amount, subtotal) "
                        "VALUES ('ri2', 'r', 'b-1', 'p1', 1, 1, 1)"),
                HasSubstr("UNIQUE"));
    // A second refund is needed for the zero quantity: the pair 'r' and 'b-1' is already taken,
    // and reusing it could bring a UNIQUE refusal before the CHECK is seen. With 'r2' the pair is
    // new and the quantity of 0 is the one fault.
    exec("INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) "
         "VALUES ('r2', 'b', 1, 'cash', 'x', 'n')");
    EXPECT_THAT(failure("INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, "
                        "quantity, unit_refund_amount, subtotal) "
                        "VALUES ('ri3', 'r2', 'b-1', 'p1', 0, 1, 1)"),
                HasSubstr("CHECK"));
}

TEST_F(SchemaTest, SeedsAreStampedFromTheClockAndInsertedOnce)
{
    // The 40 milliseconds must appear as ".040"; a stamp written without padding would read ".40",
    // which is another time and sorts differently as text.
    const QDateTime pinned(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    // Installed before the seeds are created again, because the stamp is taken when they are
    // inserted.
    ScopedClock clock(std::make_shared<ManualClock>(pinned));
    const std::string stamp = "2026-12-15T05:26:48.040";
    // Seeds that went missing come back on the next run, once.
    exec("DELETE FROM warehouses");
    // Both seeded tables are emptied, so the rows checked below can only come from the runs that
    // follow.
    exec("DELETE FROM print_design_profiles");
    // The first call puts the missing seeds back and the second must find them and add nothing.
    DatabaseSchema::createAll(db());
    DatabaseSchema::createAll(db());

    // Compares the whole row as text: the weights are reals and read "50000.0" and "0.0",
    // is_active is an integer and reads "1", and the absent company reads "<null>". Both
    // timestamps must be the same stamp.
    EXPECT_EQ(rowText("SELECT id, name, location, capacity_kg, current_stock_kg, "
                      "average_rendiment, is_active, company_id, created_at, updated_at FROM "
                      "warehouses"),
              (std::vector<std::string> { "wh-main",
                                          "Ana Depo (Silo 1)",
                                          "Merkez",
                                          "50000.0",
                                          "0.0",
                                          "50.0",
                                          "1",
                                          "<null>",
                                          stamp,
                                          stamp }));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM warehouses").getInt(), 1);

    // Ordered by id so that the rows arrive in the order of `expected`: order label, product
    // label, receipt.
    SQLite::Statement profiles(db(),
                               "SELECT id, name, kind, renderer_version, schema_version, "
                               "is_default, created_at, definition_json FROM print_design_profiles "
                               "ORDER BY id");
    // The four strings stand in the order of the query's first four columns, which the inner loop
    // relies on; the remaining columns are read by number after it.
    const std::vector<std::array<std::string, 4>> expected = {
        { "order-label-default-v1", "Varsayılan Sipariş Etiketi", "orderLabel", "tspl-order-v1" },
        { "product-label-default-v1",
          "Varsayılan Ürün Etiketi",
          "productLabel",
          "tspl-product-v1" },
        { "receipt-default-v1", "Varsayılan Fiş", "receipt", "escpos-v1" },
    };
    // Keeps the JSON by profile id, so the definitions can be compared after the query has been
    // read to its end.
    std::map<std::string, std::string> definitions;
    for (const auto &row : expected) {
        // An assertion rather than an expectation, since the columns cannot be read when there is
        // no row.
        ASSERT_TRUE(profiles.executeStep());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(profiles.getColumn(i).getString(), row[i]);
        EXPECT_EQ(profiles.getColumn(4).getInt(), 1);
        // All three profiles are defaults at once, which works because they are of different
        // kinds; a second default of the receipt kind is refused.
        EXPECT_EQ(profiles.getColumn(5).getInt(), 1);
        EXPECT_EQ(profiles.getColumn(6).getString(), stamp);
        definitions[row[0]] = profiles.getColumn(7).getString();
    }
    // A fourth profile would be a seed that `expected` does not know about.
    EXPECT_FALSE(profiles.executeStep());
    // The definitions are compared as text, not as parsed JSON, so the order of the keys and the
    // lack of spaces count as well. A change in how they are written out fails here even if the
    // settings mean the same.
    EXPECT_EQ(definitions["receipt-default-v1"],
              R"({"showLogo":true,"showBarcode":false,"showProductDetails":true,)"
              R"("showCustomerBalance":true,"font":"a","textSize":"normal","itemLayout":"auto",)"
              R"("footerText":"Bizi tercih ettiğiniz için teşekkür ederiz!","feedLines":2,)"
              R"("autoCut":true,"openCashDrawer":true})");
    EXPECT_EQ(definitions["product-label-default-v1"],
              R"({"showBusinessName":true,"showBrand":true,"showBarcode":true,"showPrice":true,)"
              R"("showVat":true,"fontSize":"Orta"})");
    EXPECT_EQ(definitions["order-label-default-v1"],
              R"({"useCanvas":true,"engine":"canvas","showBusinessName":true,)"
              R"("showCustomerName":true,"showOrderNo":true,"showDate":true,)"
              R"("showTotalAmount":true,"showItemsCount":true,"fontSize":"Orta"})");

    // A new database has profiles but nothing to print on.
    for (const char *table : { "printer_devices", "printer_routes", "print_jobs" })
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + std::string(table)).getInt(), 0) << table;
}

// Creation has to be all or nothing: when one statement fails, the objects made before it in the
// same run must not stay behind.
TEST_F(SchemaTest, FailedCreationLeavesTheFileAsItWas)
{
    // Uses a file of its own, since the fixture's database already has the complete schema and
    // would give the creation nothing to fail on.
    test::TempDir otherDir;
    SQLite::Database partial(otherDir.filePath("partial.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A table of a schema name but another shape makes a later index statement fail.
    partial.exec("CREATE TABLE sales (id TEXT PRIMARY KEY)");

    // The exception has to reach the caller as well; a creation that rolled back silently would
    // look like a success.
    EXPECT_THROW(DatabaseSchema::createAll(partial), SQLite::Exception);

    // The catalogue is read in the order of its rows, where the table comes before the automatic
    // index of its TEXT primary key. These two entries are all that existed before the attempt, so
    // a third would be something the failed run left behind.
    SQLite::Statement objects(partial, "SELECT name FROM sqlite_master");
    ASSERT_TRUE(objects.executeStep());
    EXPECT_EQ(objects.getColumn(0).getString(), "sales");
    ASSERT_TRUE(objects.executeStep()); // its primary-key index
    EXPECT_FALSE(objects.executeStep());
}

} // namespace
} // namespace korvane::test
