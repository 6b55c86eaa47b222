/*
 * Checks what SyncChangeMaterializer does to the local database when a pulled change is applied:
 * which table and columns it writes, what it keeps of the local row, and how stock, balances, sale
 * sums, refunds and deletes follow. A test seeds local rows, builds a change, passes it to apply
 * or failureOf and reads the tables back. The database is shared by all steps of a test, so the
 * order of seeding, applying and acknowledging matters, and loops that reuse ids remove what the
 * previous case left behind.
 */
#include "infrastructure/sync_v4/sync_change_materializer.h"

#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_stock_effects.h"
#include "infrastructure/sync_apply/sync_apply_fixture.h"
#include "platform/errors/app_error.h"

#include <QString>

namespace korvane {
namespace {

using test::SyncApplyTest;

class MaterializerTest : public SyncApplyTest
{
protected:
    // Applies one change inside one transaction. localDeviceId is the id of the workstation that
    // receives the change; a change whose device_id equals it is that workstation's own echo,
    // which one test below relies on.
    void apply(const Json &c, const QString &localDeviceId = {})
    {
        gateway.transaction([&] { SyncChangeMaterializer::apply(gateway, c, localDeviceId); });
    }

    // The text of what applying `c` threw, or "" when it applied.
    QString failureOf(const Json &c)
    {
        // The catch sits outside the transaction call, so a failure has already left the
        // transaction when its text is read, and the tests can go on to query what remained in the
        // tables.
        try {
            apply(c);
            return {};
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }

    // A sale of two lines: l1 is 2 × 10.00, l2 is 1 × 10.00, to customer c1.
    void insertSale(const QString &id, double discount = 0.0, const QString &customerId = "c1")
    {
        // The customer is added only when missing, so a test may seed it first with its own
        // figures and the loops may call this repeatedly. An empty id adds no customer.
        if (!customerId.isEmpty() && rowOf(QStringLiteral("customers"), customerId).is_null())
            insertCustomer(customerId);
        insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
        Json sale = Json::object();
        sale["id"] = id;
        sale["customer_id"] = customerId;
        // The discount lowers the sale's total while the line subtotals below stay at 20.00 and
        // 10.00. Pricing a refund therefore has to spread the discount over the lines: with 3.00
        // off, the total is 27.00.
        sale["total_amount"] = 30.0 - discount;
        sale["discount_amount"] = discount;
        sale["created_at"] = "2026-12-15T05:26:48.040";
        sale["updated_at"] = "2026-12-15T05:26:48.040";
        gateway.insert(QStringLiteral("sales"), sale);
        for (const auto &[line, quantity] :
             { std::pair { QStringLiteral("l1"), 2.0 }, std::pair { QStringLiteral("l2"), 1.0 } }) {
            Json item = Json::object();
            item["id"] = line;
            item["sale_id"] = id;
            item["product_id"] = "p1";
            item["quantity"] = quantity;
            item["unit_price"] = 10.0;
            item["subtotal"] = quantity * 10.0;
            item["created_at"] = "2026-12-15T05:26:48.040";
            gateway.insert(QStringLiteral("sale_items"), item);
        }
    }

    // Builds a refund payload without any amount, so the amounts the tests expect have to be
    // worked out from the sale and its lines when the change is applied.
    static Json refund(const QString &saleId, const Json &items, const QString &method = "cash")
    {
        Json p = Json::object();
        p["sale_id"] = saleId;
        p["refund_method"] = method;
        p["reason"] = "Bozuk";
        p["items"] = items;
        return p;
    }

    // The quantity is taken as Json rather than double so that a test can also send a wrong type,
    // such as the text "1".
    static Json refundLine(const QString &saleItemId, const Json &quantity)
    {
        Json line = Json::object();
        line["sale_item_id"] = saleItemId;
        line["quantity"] = quantity;
        return line;
    }
};

TEST_F(MaterializerTest, TheRowKeepsOnlyTheTablesColumnsAndFillsWhatTheTableDemands)
{
    gateway.execute(QStringLiteral(
            "CREATE TABLE pulled_shape (id TEXT PRIMARY KEY, whole INTEGER NOT NULL, "
            "fraction REAL NOT NULL, label TEXT NOT NULL, kept INTEGER NOT NULL DEFAULT 7, "
            "total_amount REAL, total_amount_minor INTEGER, price_minor INTEGER NOT NULL, "
            "meta TEXT, flag INTEGER, created_at TEXT, updated_at TEXT)"));
    // Each key meets a different column rule of the table above: an unknown name, an object for a
    // TEXT column, a boolean for an INTEGER one, and amounts that have a `_minor` twin. The
    // columns left out show what gets filled in.
    Json in = Json::object();
    in["id"] = "x1";
    in["not_a_column"] = "dropped";
    in["meta"] = Json::object({ { "a", 1 } });
    in["flag"] = true;
    in["total_amount"] = 19.99;
    in["price"] = "2.50"; // not a column, but its `_minor` is
    const Json row
            = SyncChangeMaterializer::normalizeRowForLocalSchema(gateway, "pulled_shape", in);

    EXPECT_FALSE(row.contains("not_a_column"));
    // Nested JSON is stored as its compact text and a boolean as 0 or 1, the forms that an SQLite
    // column can hold.
    EXPECT_EQ(row["meta"], "{\"a\":1}");
    EXPECT_EQ(row["flag"], 1);
    // NOT NULL columns without a default get the zero of their declared type: an integer 0, a
    // float 0.0 or an empty text. The type checks matter because 0 and 0.0 compare equal in JSON.
    EXPECT_EQ(row["whole"], 0);
    EXPECT_TRUE(row["whole"].is_number_integer());
    EXPECT_TRUE(row["fraction"].is_number_float());
    EXPECT_EQ(row["fraction"], 0.0);
    EXPECT_EQ(row["label"], "");
    EXPECT_FALSE(row.contains("kept")) << "a column with a default keeps its default";
    // 19.99 times 100 comes out just below 1999 in binary floating point, so the conversion has to
    // round; cutting off the fraction would store 1998.
    EXPECT_EQ(row["total_amount_minor"], 1999);
    // The amount came as text under a name the table lacks, yet it still yields 2.50 × 100 = 250
    // for the required minor column.
    EXPECT_EQ(row["price_minor"], 250);
    // Both timestamps may be null in this table and were not sent, and they are still filled with
    // the fixture's current time.
    EXPECT_EQ(row["created_at"], kNow.toStdString());
    EXPECT_EQ(row["updated_at"], kNow.toStdString());
}

TEST_F(MaterializerTest, EveryKindLandsInItsTableFromABarePayload)
{
    const char *kinds[] = { "product",
                            "customer",
                            "order",
                            "sale",
                            "financial_transaction",
                            "cash_count",
                            "cash_expense",
                            "customer_installment_plan",
                            "customer_installment",
                            "warehouse",
                            "customer_hazelnut_escrow",
                            "warehouse_hazelnut_movement",
                            "hazelnut_price_cut" };
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        Json payload = Json::object();
        // The payload is the same for all kinds and lacks nearly everything their tables require,
        // so a kind lands only if its required columns are filled on the way in.
        payload["customer_id"] = "c7";
        payload["customer_name"] = "  Ali Veli ";
        EXPECT_EQ(failureOf(change(kind, "k1", payload)), QString());
        EXPECT_FALSE(rowOf(SyncChangeMaterializer::tableForKind(kind), "k1").is_null());
    }
    // No customer c7 was ever sent. The row comes from the customer_id and customer_name carried
    // by the other kinds, with the spaces around the name trimmed.
    EXPECT_EQ(rowOf("customers", "c7")["name"], "Ali Veli");
    // Every opened file has the invoice table, so a pulled invoice lands too.
    EXPECT_EQ(failureOf(change("gib_invoice", "k1", Json::object())), QString());
    EXPECT_FALSE(rowOf(SyncChangeMaterializer::tableForKind("gib_invoice"), "k1").is_null());
}

TEST_F(MaterializerTest, AHostilePayloadNeverBecomesSql)
{
    insertCustomer(QStringLiteral("c1"));
    Json payload = Json::object();
    payload["name"] = "x'); DROP TABLE sales; --";
    // Here the SQL sits in the keys, not the values. Keys are matched against the table's real
    // columns, so one that is not exactly a column name is dropped before a statement is built.
    payload["name = 'owned', balance"] = 1;
    payload["phone\"; DROP TABLE customers; --"] = "0555";
    payload["no_such_column"] = "ignored";
    apply(change("customer", "c1", payload));
    // The value arrives in the column character for character, which shows that it was bound as
    // data; the count on sales then shows that this table still exists.
    EXPECT_EQ(rowOf("customers", "c1")["name"], "x'); DROP TABLE sales; --");
    EXPECT_EQ(count("sales"), 0);

    // A kind that is SQL names no table: it is only recorded.
    apply(change("customers; DROP TABLE sales; --", "c1", payload));
    EXPECT_EQ(count("sync_quarantine_v4"), 1);
    // The second change carried the same payload for c1 but wrote no customer, because its kind
    // leads to no table.
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(MaterializerTest, AChangeWithoutKindIdOrPayloadIsRefused)
{
    Json noKind = change("customer", "c1", Json::object());
    noKind.erase("entity_type");
    Json numericKind = change("customer", "c1", Json::object());
    numericKind["entity_type"] = 7;
    Json noId = change("customer", "", Json::object());
    Json noPayload = change("customer", "c1", Json::object());
    noPayload.erase("payload");
    // The payload here is the text "{}", not an object, so it counts as no payload at all.
    Json textPayload = change("customer", "c1", "{}");
    // Each of the five lacks one part that the materializer needs to find the table, the row or
    // the values. All must throw, and the count after the loop shows that none wrote a customer
    // first.
    for (const Json &c : { noKind, numericKind, noId, noPayload, textPayload }) {
        SCOPED_TRACE(json::dump(c));
        EXPECT_FALSE(failureOf(c).isEmpty());
    }
    EXPECT_EQ(writtenCustomers(), 0);
}

TEST_F(MaterializerTest, APulledCustomerTakesEveryFieldButTheBalance)
{
    // c1 exists with 120.00 before the pull and c2 does not exist at all, so both the update and
    // the insert are covered. The balance follows the ledger rows of a customer; taking it from
    // the payload as well would count the same money twice.
    insertCustomer(QStringLiteral("c1"), 120.0);
    Json payload = Json::object();
    payload["name"] = "AYŞE KAYA";
    payload["phone"] = "05551112233";
    payload["balance"] = 500.0;
    apply(change("customer", "c1", payload));
    payload["balance"] = 750.0;
    apply(change("customer", "c2", payload));
    // The payload said 750.00, but a new customer starts at zero in both balance columns until
    // ledger rows move it.
    EXPECT_EQ(rowOf("customers", "c2")["balance"], 0.0);
    EXPECT_EQ(rowOf("customers", "c2")["balance_minor"], 0);
    const Json row = rowOf("customers", "c1");
    EXPECT_EQ(row["name"], "AYŞE KAYA");
    EXPECT_EQ(row["phone"], "05551112233");
    EXPECT_EQ(row["balance"], 120.0);
    EXPECT_EQ(row["is_synced"], 1);
}

TEST_F(MaterializerTest, APulledOrderKeepsItsIdentityWhenItsNumberIsTaken)
{
    Json local = Json::object();
    local["order_number"] = "SP-000042";
    // From here SP-000042 belongs to o1. The cases below depend on this row and run against the
    // same table, one after another.
    apply(change("order", "o1", local));

    struct Case
    {
        const char *id;
        Json number;
        const char *stored;
    } cases[] = {
        { "o2", "SP-000042", "SP-000042-o2" },
        { "o1", "SP-000042", "SP-000042" }, // its own number is no collision
        { "o3", Json(), "SYNC-o3" },
        { "o4", "  ", "SYNC-o4" },
    };
    // A taken number gets the order's own id as a suffix, so o2 becomes SP-000042-o2 and stays
    // unique. A missing or blank number is replaced by SYNC- and the id.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Json payload = Json::object();
        // For the null case the key is left out altogether, so the order arrives with no number
        // rather than with an explicit null.
        if (!c.number.is_null())
            payload["order_number"] = c.number;
        EXPECT_EQ(failureOf(change("order", c.id, payload)), QString());
        EXPECT_EQ(rowOf("orders", c.id)["order_number"], c.stored);
    }
    // A number collision is solved by renaming, so none of these orders may end up in quarantine.
    EXPECT_EQ(count("sync_quarantine_v4"), 0);
}

TEST_F(MaterializerTest, ADeliveredOrderStaysDelivered)
{
    Json local = Json::object();
    local["order_number"] = "SP-1";
    local["status"] = "delivered";
    local["actual_delivery_date"] = "2026-12-14T10:00:00.000";
    apply(change("order", "o1", local));

    Json pulled = Json::object();
    pulled["order_number"] = "SP-1";
    pulled["status"] = "ready";
    // The explicit null tries to erase the delivery date, just as "ready" tries to take the status
    // back. Both must lose against the delivered local row, while an ordinary field such as notes
    // is still taken over.
    pulled["actual_delivery_date"] = Json();
    pulled["notes"] = "Kapıya bırak";
    apply(change("order", "o1", pulled));
    const Json row = rowOf("orders", "o1");
    EXPECT_EQ(row["status"], "delivered");
    EXPECT_EQ(row["actual_delivery_date"], "2026-12-14T10:00:00.000");
    EXPECT_EQ(row["notes"], "Kapıya bırak");
}

TEST_F(MaterializerTest, ALedgerRowIsNeverRewritten)
{
    insertCustomer(QStringLiteral("c1"));
    Json local = Json::object();
    local["id"] = "f1";
    local["type"] = "payment";
    local["customer_id"] = "c1";
    local["amount"] = 100.0;
    local["paid_amount"] = 100.0;
    local["created_at"] = "2026-12-15T05:26:48.040";
    // The row starts as not yet synced, so the pull below has one thing it may change.
    local["is_synced"] = 0;
    gateway.insert("financial_transactions", local);

    Json pulled = local;
    pulled["amount"] = 999.0;
    pulled["paid_amount"] = 999.0;
    apply(change("financial_transaction", "f1", pulled));
    Json row = rowOf("financial_transactions", "f1");
    EXPECT_EQ(row["amount"], 100.0);
    // The amount of 999.00 is ignored for an id that exists, yet the pull proves that the server
    // holds the row, so it is marked as synced.
    EXPECT_EQ(row["is_synced"], 1);

    // A new one is written, and moves its customer's balance like any ledger row.
    pulled["id"] = "f2";
    apply(change("financial_transaction", "f2", pulled));
    EXPECT_EQ(rowOf("financial_transactions", "f2")["amount"], 999.0);
}

TEST_F(MaterializerTest, ASaleNamesItsCustomerAndProductsIntoExistence)
{
    // Removes the walk-in customer, whose id is the empty text, so that the sale below has to
    // create it again.
    gateway.rawDelete("DELETE FROM customers WHERE id = ''");
    Json stale = Json::object();
    stale["id"] = "old";
    Json items = Json::array();
    Json known = Json::object();
    known["id"] = "s1-a";
    // The spaces around the product id and the price sent as text are deliberate: the stored line
    // must name p1 and hold 10.25 as 1025 minor units.
    known["product_id"] = " p1 ";
    known["quantity"] = 2;
    known["unit_price"] = "10.25";
    Json unknown = Json::object();
    unknown["product_id"] = "p9";
    unknown["quantity"] = 1.5;
    unknown["unit_price"] = 4.0;
    Json noProduct = Json::object();
    noProduct["quantity"] = 1;
    // The line without a product stands between the other two, so that dropping it shows up in the
    // generated id of the line after it.
    items.push_back(known);
    items.push_back(noProduct);
    items.push_back(unknown);

    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.25);
    // A first version of the sale with the single line "old". The second version below does not
    // list that line, so it must be gone afterwards.
    Json first = Json::object();
    first["total_amount"] = 1.0;
    first["items"] = Json::array({ Json::object({ { "id", "old" },
                                                  { "product_id", "p1" },
                                                  { "quantity", 1 },
                                                  { "unit_price", 1.0 } }) });
    apply(change("sale", "s1", first));

    Json payload = Json::object();
    payload["total_amount"] = 26.5;
    // A null customer turns into the walk-in customer with the empty id, which must exist before
    // the sale can refer to it.
    payload["customer_id"] = Json();
    payload["items"] = items;
    apply(change("sale", "s1", payload));

    const Json walkIn = rowOf("customers", "");
    EXPECT_EQ(walkIn["name"], "Peşin Müşteri");
    EXPECT_EQ(rowOf("sales", "s1")["customer_id"], "");
    EXPECT_EQ(rowOf("sales", "s1")["total_amount_minor"], 2650);

    const Rows lines
            = gateway.rawQuery("SELECT * FROM sale_items WHERE sale_id = 's1' ORDER BY id");
    // Three items were sent: the one without a product is dropped and the line "old" of the first
    // version is replaced.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], "s1-a");
    EXPECT_EQ(lines[0]["product_id"], "p1");
    EXPECT_EQ(lines[0]["unit_price_minor"], 1025);
    // No subtotal was sent; it is worked out as 2 × 10.25 = 20.50.
    EXPECT_EQ(lines[0]["subtotal"], 20.5);
    EXPECT_EQ(lines[0]["subtotal_minor"], 2050);
    // A line without an id gets one made of the sale, the product and its position in the sent
    // list. That position is 2, counted from zero and including the dropped line, so the same
    // payload gives the same id on each delivery.
    EXPECT_EQ(lines[1]["id"], "sync-s1-p9-2");
    EXPECT_EQ(lines[1]["product_name"], "Ürün (p9)");
    // 1.5 × 4.00 = 6.00, held as 600 minor units.
    EXPECT_EQ(lines[1]["subtotal_minor"], 600);

    const Json placeholder = rowOf("products", "p9");
    EXPECT_EQ(placeholder["name"], "Ürün (p9)");
    EXPECT_EQ(placeholder["category"], "Genel");
    // The placeholder takes its price from the sale line, 4.00, but its stock stays at 0 and does
    // not drop to -1.5.
    EXPECT_EQ(placeholder["quantity"], 0);
    EXPECT_EQ(placeholder["price_minor"], 400);
    // The stock began at 10 and the first version of the sale took out 1. The second version lists
    // 2 pieces, but the sale is already known here, so it moves nothing more.
    EXPECT_EQ(rowOf("products", "p1")["quantity"], 9)
            << "another workstation's sale takes its goods out here";
}

TEST_F(MaterializerTest, APulledSaleOnceMoreKeepsTheLinesItsRefundPointsAt)
{
    insertSale(QStringLiteral("s1"));
    // From now on the refund line names l1. Applying the sale again must therefore leave that line
    // in place; deleting and rewriting it would pull it from under the refund.
    apply(change("refund", "r1", refund("s1", Json::array({ refundLine("l1", 1) }))));

    Json payload = Json::object();
    payload["total_amount"] = 30.0;
    payload["customer_id"] = "c1";
    payload["notes"] = "güncel";
    payload["items"] = Json::array({ Json::object({ { "id", "l1" },
                                                    { "product_id", "p1" },
                                                    { "quantity", 2 },
                                                    { "unit_price", 10.0 } }),
                                     Json::object({ { "id", "l2" },
                                                    { "product_id", "p1" },
                                                    { "quantity", 1 },
                                                    { "unit_price", 10.0 } }) });
    EXPECT_EQ(failureOf(change("sale", "s1", payload)), QString());
    EXPECT_EQ(rowOf("sales", "s1")["notes"], "güncel");
    // The payload repeats the ids l1 and l2, so the stored lines are matched and not doubled.
    EXPECT_EQ(count("sale_items"), 2);
}

TEST_F(MaterializerTest, APulledProductKeepsTheLocalStockWhileAChangeMadeHereWaits)
{
    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
    // Puts the product into the outbox, which marks it as having a local change that the server
    // has not taken yet.
    SyncOutboxV4::enqueue(gateway, QStringLiteral("p1"), QStringLiteral("product"),
                          SyncOperation::upsert, rowOf(QStringLiteral("products"), "p1"));
    Json payload = Json::object({ { "name", "Çay 500 g" }, { "price", 11.0 }, { "quantity", 3 } });

    apply(change("product", "p1", payload));
    EXPECT_EQ(rowOf("products", "p1")["name"], "Çay 500 g");
    // The local 10 wins over the pulled 3 while the change waits. The row also stays unsynced,
    // since its own figure has still to be sent; the name is taken over all the same.
    EXPECT_EQ(rowOf("products", "p1")["quantity"], 10);
    EXPECT_EQ(rowOf("products", "p1")["is_synced"], 0);

    // Once the server has taken the figure sent from here, a newer figure moves the stock here
    // by what it adds (a receipt of 2 made elsewhere).
    gateway.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4"));
    // The acknowledgement sets the base for later pulls: at revision 2 the server's figure for p1
    // is 10.
    SyncStockEffects::acknowledge(gateway, QStringLiteral("product"), QStringLiteral("p1"), 2,
                                  Json::object({ { "quantity", 10 } }));
    Json newer = change("product", "p1", Json::object({ { "name", "Çay 500 g" },
                                                         { "price", 11.0 },
                                                         { "quantity", 12 } }));
    // The revision has to lie above the acknowledged 2 for the figure to count as newer. The stock
    // then moves by 12 - 10 = 2, from 10 to 12.
    newer["revision"] = 3;
    apply(newer);
    EXPECT_EQ(rowOf("products", "p1")["quantity"], 12);
    EXPECT_EQ(rowOf("products", "p1")["is_synced"], 1);
}

// A push of the product whose answer was lost is answered, on its send again, after a return
// made here later was already taken by the server: the figure it carried is older than that
// return, which the stock here holds once, then and after the server's next figure.
TEST_F(MaterializerTest, ALateAnswerToAnOlderProductPushKeepsAReturnTakenSinceCountedOnce)
{
    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
    // Delivers the server's figure for p1 at a given revision. The revisions used below, 5, 20, 15
    // and 21, decide which figures already include the return.
    const auto pulled = [&](int revision, double figure) {
        Json c = change("product", "p1", Json::object({ { "name", "Çay" }, { "price", 10.0 },
                                                         { "quantity", figure } }));
        c["revision"] = revision;
        apply(c);
    };
    pulled(5, 10);

    // Two glasses come back here; the server takes the return at revision 20.
    SyncStockEffects::recordQueued(
            gateway, QStringLiteral("refund"), QStringLiteral("r1"),
            Json::object({ { "items", Json::array({ Json::object(
                                               { { "product_id", "p1" }, { "quantity", 2 } }) }) } }));
    // The test moves the stock itself, because recordQueued only notes the return's effect: 10 + 2
    // gives the 12 expected below, where a second move would give 14.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = quantity + 2 WHERE id = 'p1'"));
    SyncStockEffects::acknowledge(gateway, QStringLiteral("refund"), QStringLiteral("r1"), 20,
                                  Json::object());
    // The product push of revision 15 (10 pieces, before the return) is answered only now.
    SyncStockEffects::acknowledge(gateway, QStringLiteral("product"), QStringLiteral("p1"), 15,
                                  Json::object({ { "quantity", 10 } }));
    // Revision 15 lies before the return's 20, so its figure of 10 lacks the 2 glasses and they
    // are added on top. Taking the 10 as it stands would lose them.
    EXPECT_EQ(rowOf("products", "p1")["quantity"], 12);

    // The server's figure after the return.
    pulled(21, 12);
    // Revision 21 lies after the return, so its 12 already contains the 2 glasses; adding them
    // again would give 14.
    EXPECT_EQ(rowOf("products", "p1")["quantity"], 12);
}

TEST_F(MaterializerTest, ASalesLinesKeepTheSellersIdsOnItsOwnEchoAndOnEveryOtherWorkstation)
{
    // The repository wants a shared pointer, but the fixture owns the gateway. The empty deleter
    // keeps the pointer from destroying an object it does not own.
    const std::shared_ptr<DbGateway> shared(&gateway, [](DbGateway *) { });
    SqliteSaleRepository sales(shared);
    insertCustomer(QStringLiteral("c1"));
    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
    SaleEntity sale;
    sale.id = QStringLiteral("s1");
    sale.customerId = QStringLiteral("c1");
    sale.totalAmount = 30.0;
    sale.paymentMethod = QStringLiteral("debt");
    sale.status = QStringLiteral("partial");
    sale.createdAt = m_clock->nowUtc();
    // Both lines sell the same product at the same price, so the product cannot tell them apart
    // and only the line ids can.
    for (const double quantity : { 2.0, 1.0 })
        sale.items.append(Json::object({ { "product_id", "p1" },
                                         { "product_name", "Çay" },
                                         { "quantity", quantity },
                                         { "unit_price", 10.0 } }));
    sales.create(sale);
    // create has queued the sale for sending; its payload is exactly what the other workstations
    // would receive, so the test uses it as the pulled change.
    const Json payload = *json::parse(
            one(QStringLiteral("SELECT payload FROM sync_outbox_v4 WHERE entity_type = 'sale'"))
                    ["payload"]
                            .get<std::string>());
    // Ordering by rowid gives the lines in the order they were inserted, which pairs them by index
    // with the items of the payload.
    const Rows lines = gateway.rawQuery(
            QStringLiteral("SELECT id FROM sale_items WHERE sale_id = 's1' ORDER BY rowid"));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(payload["items"].size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(payload["items"][i]["id"], lines[i]["id"]);

    // A return taken before the sale's first sync, then the sale's own echo: nothing changes
    // and nothing fails.
    const QString first = lines[0]["id"].get<QString>();
    apply(change("refund", "r1", refund("s1", Json::array({ refundLine(first, 1) }))));
    Json echo = change("sale", "s1", payload);
    // With the same device id on the change and in the call, the change is recognised as this
    // workstation's own sale coming back.
    echo["device_id"] = "kasa-1";
    EXPECT_NO_THROW(apply(echo, QStringLiteral("kasa-1")));
    EXPECT_EQ(count("sale_items"), 2);
    EXPECT_EQ(count("refund_items"), 1);

    // Another workstation stores the lines under the same ids, so a return and a later payment
    // taken anywhere name them.
    gateway.rawDelete(QStringLiteral("DELETE FROM refund_items"));
    // Rows that name others go before the rows they name. Afterwards the sale is unknown here, as
    // it would be on a workstation that never saw it.
    gateway.rawDelete(QStringLiteral("DELETE FROM refunds"));
    gateway.rawDelete(QStringLiteral("DELETE FROM sale_items"));
    gateway.rawDelete(QStringLiteral("DELETE FROM sales"));
    apply(change("sale", "s1", payload), QStringLiteral("kasa-2"));
    const Rows pulled = gateway.rawQuery(
            QStringLiteral("SELECT id FROM sale_items WHERE sale_id = 's1' ORDER BY rowid"));
    // Compares ids and order together: the receiving side must take the ids over and not make its
    // own.
    EXPECT_EQ(pulled, lines);
    // The same return, naming a line by the seller's id, now has to find that line in the pulled
    // copy.
    EXPECT_EQ(failureOf(change("refund", "r1", refund("s1", Json::array({ refundLine(first, 1) })))),
              QString());
    std::optional<SaleEntity> stored = sales.findById(QStringLiteral("s1"));
    ASSERT_TRUE(stored);
    // Saving a later payment goes through the repository's update, which must keep the line ids
    // too; new ids would leave the return pointing at nothing.
    stored->paidAmount = 5.0;
    EXPECT_NO_THROW(sales.update(*stored));
    EXPECT_EQ(gateway.rawQuery(QStringLiteral(
                      "SELECT id FROM sale_items WHERE sale_id = 's1' ORDER BY rowid")),
              lines);
}

TEST_F(MaterializerTest, PaidAndRefundedAmountsAreTheSumsOfWhatWasRecordedWhicheverSaleRowCameLast)
{
    insertSale(QStringLiteral("s1"));
    // Builds a ledger row for s1. What counts towards the sale's paid sum is paid_amount;
    // debt_amount only adds to the row's amount.
    const auto ledger = [&](const char *id, const char *type, double paid, double debt) {
        Json row = Json::object({ { "id", id },
                                  { "type", type },
                                  { "customer_id", "c1" },
                                  { "amount", paid + debt },
                                  { "paid_amount", paid },
                                  { "debt_amount", debt },
                                  { "reference_id", "s1" },
                                  { "payment_method", "cash" },
                                  { "created_at", "2026-12-15T05:26:48.040" } });
        return row;
    };
    // Here: 10.00 paid at the sale and a later payment of 5.00, so the sale row says 15.00.
    gateway.insert(QStringLiteral("financial_transactions"), ledger("ft-sale", "sale", 10, 20));
    gateway.insert(QStringLiteral("financial_transactions"), ledger("ft-pay-here", "payment", 5, 15));
    // The two rows above were inserted directly and not through the materializer, so the sale's
    // own sum of 10.00 + 5.00 is set by hand.
    gateway.rawUpdate(QStringLiteral(
            "UPDATE sales SET paid_amount = 15, status = 'partial' WHERE id = 's1'"));
    apply(change("refund", "r1", refund("s1", Json::array({ refundLine("l2", 1) }))));

    // The other workstation's copy of the sale knows neither the payment nor the return.
    const Json older = Json::object({ { "total_amount", 30.0 },
                                      { "paid_amount", 10.0 },
                                      { "refunded_amount", 0.0 },
                                      { "status", "partial" },
                                      { "customer_id", "c1" } });
    // The pulled sale says 10.00 paid and nothing refunded. Copying those fields would wipe out
    // the payment of 5.00 and the return of l2 for 10.00, so both sums must come from the recorded
    // rows.
    apply(change("sale", "s1", older));
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["paid_amount"].get<double>(), 15.0);
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["refunded_amount"].get<double>(), 10.0);

    // Its own payment of 7.00 adds to what was paid here, then its sale row with its own sum.
    apply(change("financial_transaction", "ft-pay-there", ledger("ft-pay-there", "payment", 7, 8)));
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["paid_amount"].get<double>(), 22.0);
    Json theirs = older;
    // The other side counts 10.00 + 7.00 and does not know the 5.00 paid here. The right sum stays
    // 10.00 + 5.00 + 7.00 = 22.00, whatever the sale row says.
    theirs["paid_amount"] = 17.0;
    apply(change("sale", "s1", theirs));
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["paid_amount"].get<double>(), 22.0);
    EXPECT_EQ(rowOf("sales", "s1")["paid_amount_minor"], 2200);
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["refunded_amount"].get<double>(), 10.0);
}

TEST_F(MaterializerTest, AReadyCatalogueBarcodeJoinsTheSameArticleOnly)
{
    // The local article has the plain barcode as its id. The cases arrive under the same digits
    // followed by ".0" and may join it only if name and price agree.
    insertProduct(QStringLiteral("8690000000001"), QStringLiteral("Çay 500 g"), 10.0);
    struct Case
    {
        const char *name;
        double price;
        const char *storedUnder;
    } cases[] = {
        { "  çay 500 g ", 10.01, "8690000000001" },
        { "Kahve", 10.0, "8690000000001.0" },
        { "Çay 500 g", 10.05, "8690000000001.0" },
    };
    // The first case joins despite spaces, the small ç and a difference of 0.01, and leaves the
    // local price at 10.01. The third is then compared with that price, so its 10.05 is 0.04 away
    // and stays separate. Changing the order of the cases changes these distances.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json payload = Json::object();
        payload["name"] = c.name;
        payload["price"] = c.price;
        payload["sku"] = "8690000000001.0";
        payload["quantity"] = 4;
        apply(change("product", "8690000000001.0", payload));
        const Json row = rowOf("products", c.storedUnder);
        ASSERT_FALSE(row.is_null());
        EXPECT_EQ(row["price"], c.price);
        // Removes the separate product of this case so that the next one starts without it. After
        // the first case there is nothing to remove, since it was stored under the plain barcode.
        gateway.rawDelete("DELETE FROM products WHERE id = '8690000000001.0'");
    }
    const Json merged = rowOf("products", "8690000000001");
    // The pulled sku ended in ".0"; the joined product keeps the plain form.
    EXPECT_EQ(merged["sku"], "8690000000001");
    EXPECT_EQ(merged["image_url"], "local/cay.png")
            << "a pulled product without a picture keeps ours";
}

TEST_F(MaterializerTest, ACashCountOfACountedDayReplacesThatDaysRow)
{
    Json first = Json::object();
    first["date"] = "2026-12-15";
    first["counted_cash"] = 100.0;
    apply(change("cash_count", "cc1", first));

    Json again = Json::object();
    // This payload names the day count_date and the first one named it date. Both must reach the
    // same column, or the second count would not find the day's row.
    again["count_date"] = "2026-12-15";
    again["counted_cash"] = 250.0;
    apply(change("cash_count", "cc2", again));
    EXPECT_EQ(count("cash_counts"), 1);
    EXPECT_EQ(one("SELECT counted_cash FROM cash_counts WHERE date = '2026-12-15'")["counted_cash"],
              250.0);

    // Another day makes a second row, which shows that the day and not the kind decides what is
    // replaced. The amount is left out on purpose.
    Json other = Json::object();
    other["date"] = "2026-12-16";
    apply(change("cash_count", "cc3", other));
    EXPECT_EQ(count("cash_counts"), 2);
}

TEST_F(MaterializerTest, PulledRefundsArePricedLikeLocalOnesAndPutTheirGoodsBackOnce)
{
    // Each case gives the lines sent and the figures expected from them. Cash leaves the drawer,
    // so the ledger's paid_amount equals the refund; a refund to the balance pays out nothing and
    // has 0.00 there. Stock rises by the pieces returned, for instance 10 + 2 + 1 = 13 for the
    // whole sale.
    struct Case
    {
        const char *name;
        double discount;
        Json items;
        const char *method;
        double amount;
        const char *state;
        double ledgerPaid; // -1: no ledger row
        double stock; // of p1, 10 before
    } cases[] = {
        { "partial cash",
          0.0,
          Json::array({ refundLine("l1", 1) }),
          "cash",
          10.0,
          "partially_refunded",
          10.0,
          11.0 },
        { "whole sale to the balance",
          0.0,
          Json::array({ refundLine("l1", 2), refundLine("l2", 1) }),
          "balance",
          30.0,
          "refunded",
          0.0,
          13.0 },
        // 3.00 off 30.00 is spread 2.00 and 1.00, so l2 gives back 9.00.
        { "discounted line",
          3.0,
          Json::array({ refundLine("l2", 1) }),
          "cash",
          9.0,
          "partially_refunded",
          9.0,
          11.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        insertSale(QStringLiteral("s1"), c.discount);
        const Json r = change("refund", "r1", refund("s1", c.items, c.method));
        apply(r);
        apply(r); // delivered twice, recorded once
        EXPECT_EQ(count("refunds"), 1);
        EXPECT_EQ(rowOf("refunds", "r1")["amount"], c.amount);
        EXPECT_EQ(count("refund_items"), qint64(c.items.size()));
        const Json sale = rowOf("sales", "s1");
        EXPECT_EQ(sale["refunded_amount"], c.amount);
        // The state follows the sale's total after discount: 30.00 back of 30.00 is refunded, 9.00
        // back of 27.00 is only partially refunded.
        EXPECT_EQ(sale["fsm_state"], c.state);
        // The ledger row's id is built from the refund's id, so a repeated delivery leads to the
        // same row.
        const Json ledger = rowOf("financial_transactions", "refund-r1");
        EXPECT_EQ(ledger["paid_amount"], c.ledgerPaid);
        EXPECT_EQ(ledger["reference_id"], "s1");
        EXPECT_EQ(rowOf("products", "p1")["quantity"], c.stock);

        // The next case uses s1, l1, l2 and r1 again, so the sale and its refund have to go first.
        DataResetService::clearOperationalTables(gateway);
    }
}

// 0.01 off leaves the line of 2 at 19.99: its halves come back as 10.00 and 9.99 on the
// workstation that took them, and so here.
TEST_F(MaterializerTest, PulledPartsOfALinePayWhatTheLineCostTogether)
{
    insertSale(QStringLiteral("s1"), 0.01);
    // Half of 19.99 is 9.995 and rounds to 10.00. The second half must be what is left, 9.99;
    // rounding it on its own would pay back 20.00 for a line that cost 19.99.
    apply(change("refund", "r1", refund("s1", Json::array({ refundLine("l1", 1) }))));
    apply(change("refund", "r2", refund("s1", Json::array({ refundLine("l1", 1) }))));
    EXPECT_EQ(rowOf("refunds", "r1")["amount"], 10.0);
    EXPECT_EQ(rowOf("refunds", "r2")["amount"], 9.99);
    EXPECT_EQ(rowOf("sales", "s1")["refunded_amount"], 19.99);
}

TEST_F(MaterializerTest, ARefundThatCannotApplyWritesNothing)
{
    insertSale(QStringLiteral("s1"));
    // One refund that does apply: 1.5 × 10.00 = 15.00. It gives the checks at the end something
    // that must stay unchanged, and the DELETE case something to aim at.
    apply(change("refund", "r0", refund("s1", Json::array({ refundLine("l1", 1.5) }))));

    Json noItems = refund("s1", Json::array());
    Json textQuantity = refund("s1", Json::array({ refundLine("l1", "1") }));
    struct Case
    {
        Json change;
        const char *error;
    } cases[] = {
        { change("refund",
                 "r1",
                 refund("s1", Json::array({ refundLine("l2", 1), refundLine("l9", 1) }))),
          "invalid_refund_item" },
        { change("refund", "r1", refund("s1", Json::array({ refundLine("l2", 0) }))),
          "invalid_refund_item" },
        { change("refund", "r1", textQuantity), "invalid_refund_item" },
        { change("refund", "r1", noItems), "refund_items_missing" },
        { change("refund", "r1", refund("s9", Json::array({ refundLine("l1", 1) }))),
          "refund_sale_missing" },
        { change("refund", "r0", refund("s1", Json::array()), "DELETE"), "immutable_refund" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        // The error text is compared exactly, so these strings are part of what the materializer
        // promises to its callers.
        EXPECT_EQ(failureOf(c.change), c.error);
    }
    EXPECT_EQ(count("refunds"), 1);
    EXPECT_EQ(count("refund_items"), 1);
    EXPECT_EQ(rowOf("sales", "s1")["refunded_amount"], 15.0);
}

// Two workstations took back the same pieces of l1 (2 × 10.00) before either saw the other's
// return: the pulled one is kept at what its workstation paid, with its ledger row, and what it
// paid beyond what the line still had is noted once.
TEST_F(MaterializerTest, AReturnOfPiecesAlreadyTakenBackHereIsKeptAndNoted)
{
    // Sends the line with the amount its workstation paid, or without it when paid is empty.
    const auto line = [](double quantity, std::optional<double> paid) {
        Json item = refundLine(QStringLiteral("l1"), quantity);
        if (paid)
            item["subtotal"] = *paid;
        return item;
    };
    // The line l1 is worth 2 × 10.00 = 20.00, and the noted sum is what both returns pay beyond
    // that. One piece back here leaves 10.00, so a return of 20.00 from there is 10.00 too much
    // and 1000 is noted; with both pieces back here, the full 2000 is.
    struct Case
    {
        const char *name;
        double here; // what this workstation took back of l1 first
        Json there;
        double amount;
        qint64 noted; // kuruş; -1: nothing noted
    } cases[] = {
        { "the last pieces twice", 2, line(2, 20.0), 20.0, 2000 },
        { "one piece beyond what was left", 1, line(2, 20.0), 20.0, 1000 },
        // A return queued before its lines carried their amounts: the line's share.
        { "without the amount it paid", 2, line(2, std::nullopt), 20.0, 2000 },
        { "within what was left", 1, line(1, 10.0), 10.0, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        insertSale(QStringLiteral("s1"));
        apply(change("refund", "r-here", refund("s1", Json::array({ refundLine("l1", c.here) }))));
        const Json there = change("refund", "r-there", refund("s1", Json::array({ c.there })));
        EXPECT_EQ(failureOf(there), QString());
        apply(there); // delivered twice, recorded and noted once

        EXPECT_EQ(rowOf("refunds", "r-there")["amount"], c.amount);
        EXPECT_EQ(count("refund_items"), 2);
        const Json sale = rowOf("sales", "s1");
        // The sum is not capped at what the sale cost: in the first case 20.00 + 20.00 = 40.00
        // stands against a sale of 30.00.
        EXPECT_DOUBLE_EQ(sale["refunded_amount"].get<double>(), c.here * 10.0 + c.amount);
        EXPECT_EQ(rowOf("financial_transactions", "refund-r-there")["amount"], c.amount);
        // An overlap is noted in its own table; the change itself applied and so does not belong
        // in quarantine.
        EXPECT_EQ(count("sync_quarantine_v4"), 0);
        const Rows noted = gateway.rawQuery(QStringLiteral(
                "SELECT kind, record_id, sale_id, amount_minor FROM sync_overlaps_v4"));
        if (c.noted < 0) {
            EXPECT_TRUE(noted.empty());
        } else {
            ASSERT_EQ(noted.size(), 1u);
            EXPECT_EQ(noted[0]["kind"], "refund");
            EXPECT_EQ(noted[0]["record_id"], "r-there");
            EXPECT_EQ(noted[0]["sale_id"], "s1");
            EXPECT_EQ(noted[0]["amount_minor"], c.noted);
        }
        DataResetService::clearOperationalTables(gateway);
        // The notes are deleted as well because the next case reads the whole table and expects at
        // most one row.
        gateway.rawDelete(QStringLiteral("DELETE FROM sync_overlaps_v4"));
    }
}

// A credit sale of 30.00 paid off here, and the other workstation's payment of the same debt:
// it stays in the ledger, the sale shows both, and the 30.00 taken twice is noted; a payment
// that still had something to pay is not.
TEST_F(MaterializerTest, APaymentOfMoneyAlreadyCollectedHereIsKeptAndNoted)
{
    insertSale(QStringLiteral("s1"));
    // A sale row carries the full 30.00 as its amount even though nothing was paid; a payment
    // carries what it paid. The string_view makes the comparison one of text, not of pointers.
    const auto ledger = [](const char *id, const char *type, double paid, double debt) {
        return Json::object({ { "id", id },
                              { "type", type },
                              { "customer_id", "c1" },
                              { "amount", type == std::string_view("sale") ? 30.0 : paid },
                              { "paid_amount", paid },
                              { "debt_amount", debt },
                              { "reference_id", "s1" },
                              { "payment_method", "cash" },
                              { "created_at", "2026-12-15T05:26:48.040" } });
    };
    gateway.insert(QStringLiteral("financial_transactions"), ledger("ft-sale", "sale", 0, 30));
    // At this point 30.00 is still open, so this payment of 10.00 has something to pay and must
    // leave no note.
    apply(change("financial_transaction", "ft-there-1", ledger("ft-there-1", "payment", 10, 0)));
    // Together with the 10.00 before it, this pays the debt off, so all of the next payment is
    // money collected twice.
    gateway.insert(QStringLiteral("financial_transactions"), ledger("ft-here", "payment", 20, 0));
    const Json twice
            = change("financial_transaction", "ft-there-2", ledger("ft-there-2", "payment", 30, 0));
    EXPECT_EQ(failureOf(twice), QString());
    apply(twice);

    // 0.00 + 10.00 + 20.00 + 30.00: the payment inserted directly counts too, and the second
    // delivery of ft-there-2 adds nothing.
    EXPECT_DOUBLE_EQ(rowOf("sales", "s1")["paid_amount"].get<double>(), 60.0);
    EXPECT_FALSE(rowOf("financial_transactions", "ft-there-2").is_null());
    const Rows noted = gateway.rawQuery(
            QStringLiteral("SELECT kind, record_id, sale_id, amount_minor FROM sync_overlaps_v4"));
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0]["kind"], "payment");
    EXPECT_EQ(noted[0]["record_id"], "ft-there-2");
    EXPECT_EQ(noted[0]["amount_minor"], 3000);
}

TEST_F(MaterializerTest, ADeleteSoftDeletesOrDeactivatesWhatIsStillReferenced)
{
    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
    apply(change("product", "p1", Json::object(), "DELETE"));
    const Json product = rowOf("products", "p1");
    // The product's row stays in the table and is only marked, so sale lines that name it can
    // still find it.
    EXPECT_EQ(product["is_deleted"], 1);
    EXPECT_EQ(product["is_synced"], 1);
    EXPECT_EQ(product["is_active"], 0);
    EXPECT_EQ(product["deleted_at"], kNow.toStdString());

    // Tables without soft delete: a referenced warehouse is deactivated, a referenced cash count
    // (no `is_active`) is refused; an unreferenced one goes.
    gateway.execute("CREATE TABLE pulled_refs (id TEXT PRIMARY KEY, "
                    "warehouse_id TEXT REFERENCES warehouses (id), "
                    "count_id TEXT REFERENCES cash_counts (id))");
    Json warehouse = Json::object();
    warehouse["name"] = "Depo";
    apply(change("warehouse", "w1", warehouse));
    Json day = Json::object();
    day["date"] = "2026-12-15";
    apply(change("cash_count", "cc1", day));
    // The date has to differ from cc1's, because a second count of the same day would replace that
    // row instead of adding one.
    day["date"] = "2026-12-16";
    apply(change("cash_count", "cc2", day));
    // This row refers to w1 and cc1 but not to cc2, which makes cc2 the unreferenced one in the
    // checks below.
    gateway.rawInsert("INSERT INTO pulled_refs VALUES ('x', 'w1', 'cc1')");

    apply(change("warehouse", "w1", Json::object(), "DELETE"));
    EXPECT_EQ(rowOf("warehouses", "w1")["is_active"], 0);
    // The refusal must reach the caller as an error, and the row must still be there afterwards.
    EXPECT_NE(failureOf(change("cash_count", "cc1", Json::object(), "DELETE")), QString());
    EXPECT_FALSE(rowOf("cash_counts", "cc1").is_null());
    apply(change("cash_count", "cc2", Json::object(), "DELETE"));
    EXPECT_TRUE(rowOf("cash_counts", "cc2").is_null());
}

TEST_F(MaterializerTest, AnUnknownKindIsRecordedAndPassed)
{
    Json c = change("loyalty_card", "k1", Json::object({ { "points", 5 } }));
    // Without an operation the change is treated as an UPSERT, and that is the value recorded
    // below.
    c.erase("operation");
    // No error may come out, so that one kind this program does not know cannot hold up the
    // changes after it. The quarantine row keeps the payload and the mutation id, which is enough
    // to identify the change later.
    EXPECT_EQ(failureOf(c), QString());
    const Json row = one("SELECT * FROM sync_quarantine_v4");
    EXPECT_EQ(row["source"], "materializer");
    EXPECT_EQ(row["error_message"], "unknown_entity_type");
    EXPECT_EQ(row["operation"], "UPSERT");
    EXPECT_EQ(row["mutation_id"], "m-loyalty_card-k1");
    EXPECT_EQ(row["payload"], "{\"points\":5}");
}

TEST_F(MaterializerTest, AResetOfAnUnknownScopeIsRefused)
{
    insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
    // A scope that is not recognised has to fail with this text rather than be passed over or
    // taken as a wider reset.
    EXPECT_EQ(failureOf(change("system_reset", "x", Json::object({ { "scope", "all" } }))),
              "unsupported_system_reset_scope");
    apply(change("system_reset", "x", Json::object({ { "scope", "catalog" } })));
    // The catalog reset marks the products as deleted and keeps their rows, as a single product
    // delete does.
    EXPECT_EQ(rowOf("products", "p1")["is_deleted"], 1);
}

} // namespace
} // namespace korvane
