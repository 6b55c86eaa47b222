/*
 * Checks that a pulled ledger row of type refund which names a refund becomes that refund, with
 * its lines, its sale's totals and one ledger row, while a row that names none is stored as it
 * came. SetUp stores sale s1, ledgerRow builds the incoming change and apply runs it through
 * SyncChangeMaterializer; the tests then read the tables back. The expected figures rest on the
 * ids, quantities and prices of that sale, so SetUp, ledgerRow and the expectations have to change
 * together.
 */
#include "infrastructure/sync_v4/sync_change_materializer.h"

#include "infrastructure/sync_apply/sync_apply_fixture.h"

#include <QString>

namespace korvane {
namespace {

using test::SyncApplyTest;

// A return taken on Core Next arrives as the ledger row of its money, naming its refund.
class CarriedRefundTest : public SyncApplyTest
{
protected:
    void SetUp() override
    {
        insertCustomer(QStringLiteral("c1"));
        insertProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 10.0);
        insertProduct(QStringLiteral("w1"), QStringLiteral("Peynir"), 40.0);
        // w1 is sold by weight: its sale line holds 0.5 kg while the carried row says 250, and the
        // refund line is expected to read 0.25.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET sale_type = 'weighed', unit = 'kg' "
                                         "WHERE id = 'w1'"));
        // The Core Next sale as it was pulled: its own line ids, the cheese in kilograms.
        Json sale = Json::object();
        sale["id"] = "s1";
        sale["customer_id"] = "c1";
        // 3 × 10.00 for n1 plus 0.5 × 40.00 for n2.
        sale["total_amount"] = 50.0;
        sale["created_at"] = "2026-12-15T05:26:48.040";
        sale["updated_at"] = "2026-12-15T05:26:48.040";
        gateway.insert(QStringLiteral("sales"), sale);
        for (const auto &[line, product, quantity, price] :
             { std::tuple { "n1", "p1", 3.0, 10.0 }, std::tuple { "n2", "w1", 0.5, 40.0 } }) {
            Json item = Json::object();
            item["id"] = line;
            item["sale_id"] = "s1";
            item["product_id"] = product;
            item["quantity"] = quantity;
            item["unit_price"] = price;
            item["subtotal"] = quantity * price;
            item["created_at"] = "2026-12-15T05:26:48.040";
            gateway.insert(QStringLiteral("sale_items"), item);
        }
    }

    void apply(const Json &c)
    {
        gateway.transaction([&] { SyncChangeMaterializer::apply(gateway, c); });
    }

    // The ledger row of a Core Next return of one piece and 250 g, credited to the account.
    static Json ledgerRow(bool namesRefund)
    {
        Json p = Json::object();
        p["id"] = "tx-ref-r1";
        p["type"] = "refund";
        p["customer_id"] = "c1";
        // 1 × 10.00 plus 0.25 × 40.00. Nothing was paid out, so the whole 20.00 stands in
        // debt_amount.
        p["amount"] = 20.0;
        p["paid_amount"] = 0.0;
        p["debt_amount"] = 20.0;
        p["reference_id"] = "s1";
        p["payment_method"] = "veresiye";
        p["reason"] = "Müşteri vazgeçti";
        // Without these keys, and without sale_item_id on the lines, the row still points at s1
        // through reference_id; the second test expects that this alone makes no refund.
        if (namesRefund) {
            p["refund_id"] = "r1";
            p["sale_id"] = "s1";
            p["refund_method"] = "balance";
        }
        Json items = Json::array();
        for (const auto &[line, product, quantity] :
             { std::tuple { "n1", "p1", 1 }, std::tuple { "n2", "w1", 250 } }) {
            Json item = Json::object();
            if (namesRefund)
                item["sale_item_id"] = line;
            item["product_id"] = product;
            item["quantity"] = quantity;
            items.push_back(item);
        }
        p["items"] = items;
        return change(QStringLiteral("financial_transaction"), QStringLiteral("tx-ref-r1"), p);
    }

    // Joins the lines of r1 in the order of their sale lines, so one string comparison covers
    // their ids, quantities and number.
    QString refundLines()
    {
        QStringList lines;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT sale_item_id, quantity FROM refund_items WHERE refund_id = 'r1' "
                     "ORDER BY sale_item_id")))
            lines << row["sale_item_id"].get<QString>() + u' '
                            + QString::number(row["quantity"].get<double>());
        return lines.join(QStringLiteral(", "));
    }
};

TEST_F(CarriedRefundTest, IsRecordedAsARefundOfItsSaleWithOneLedgerRow)
{
    // The second pass delivers the same change again; every figure below must read as it did after
    // the first.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        apply(ledgerRow(true));
        EXPECT_EQ(rowOf(QStringLiteral("refunds"), QStringLiteral("r1"))["refund_method"],
                  "balance");
        EXPECT_EQ(refundLines(), QStringLiteral("n1 1, n2 0.25"));
        const Json sale = rowOf(QStringLiteral("sales"), QStringLiteral("s1"));
        EXPECT_DOUBLE_EQ(sale["refunded_amount"].get<double>(), 20.0);
        // 20.00 of the sale's 50.00 has come back, so the sale is not yet fully refunded.
        EXPECT_EQ(sale["fsm_state"], "partially_refunded");
        // The refund's own ledger row credits c1 once; the carried row is not kept beside it.
        const Rows ledger = gateway.rawQuery(QStringLiteral(
                "SELECT id, amount, paid_amount FROM financial_transactions WHERE customer_id = "
                "'c1'"));
        // Stops the test here on a wrong count, since front() on an empty result is undefined.
        ASSERT_EQ(ledger.size(), 1u);
        EXPECT_EQ(ledger.front()["id"], "refund-r1");
        EXPECT_DOUBLE_EQ(ledger.front()["paid_amount"].get<double>(), 0.0);
        // Crediting the account again on the second pass would push the balance beyond 20.00.
        EXPECT_DOUBLE_EQ(rowOf(QStringLiteral("customers"), QStringLiteral("c1"))["balance"]
                                 .get<double>(),
                         20.0);
    }
}

TEST_F(CarriedRefundTest, ALedgerRowThatNamesNoRefundStaysALedgerRow)
{
    apply(ledgerRow(false));
    EXPECT_TRUE(rowOf(QStringLiteral("refunds"), QStringLiteral("r1")).is_null());
    EXPECT_EQ(rowOf(QStringLiteral("financial_transactions"), QStringLiteral("tx-ref-r1"))["type"],
              "refund");
}

} // namespace
} // namespace korvane
