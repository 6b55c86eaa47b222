#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/sales/sales_engine.h"

#include "domain/utils/line_amount.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The stored line amounts are the cart's kuruş prices: the lira column is those kuruş over 100,
// never the raw product of quantity and price, and the lines add up to the sale's total.
using SaleLinesTest = LedgerDatabaseTest;

TEST_F(SaleLinesTest, StoreTheKurusAmountOfTheLineRule)
{
    for (const char *id : { "p1", "p2", "p3", "w1", "w2", "w3" })
        addProduct(QString::fromLatin1(id));
    SalesEngine engine(gatewayRef);
    const struct
    {
        SaleItemInput item;
        qint64 cents;
    } cases[] = {
        { saleWeighed(QStringLiteral("w1"), 337, 12.99), 438 }, // 437.763
        { saleWeighed(QStringLiteral("w2"), 500, 0.01), 1 }, // a half, up
        { saleWeighed(QStringLiteral("w3"), 1, 0.99), 0 },
        { salePiece(QStringLiteral("p1"), 3, 0.10), 30 }, // 0.30000000000000004 in doubles
        { salePiece(QStringLiteral("p2"), 7, 0.70), 490 },
        { salePiece(QStringLiteral("p3"), 1, 12.99), 1299 },
    };
    QList<SaleItemInput> items;
    qint64 total = 0;
    for (const auto &c : cases) {
        items << c.item;
        total += c.cents;
    }
    const SaleEntity sale = engine.service.createSale(QStringLiteral("Kasiyer"),
                                                      {},
                                                      {},
                                                      items,
                                                      QStringLiteral("cash"),
                                                      0,
                                                      double(total) / 100.0);

    const Rows lines = gateway.rawQuery(
            QStringLiteral("SELECT subtotal, subtotal_minor FROM sale_items WHERE sale_id = ? "
                           "ORDER BY rowid"),
            { sale.id });
    ASSERT_EQ(lines.size(), std::size(cases));
    qint64 sum = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["subtotal_minor"].get<qint64>(), cases[i].cents) << i;
        EXPECT_EQ(lines[i]["subtotal"].get<double>(), double(cases[i].cents) / 100.0) << i;
        sum += lines[i]["subtotal_minor"].get<qint64>();
    }
    const Rows header = gateway.rawQuery(
            QStringLiteral("SELECT total_amount_minor FROM sales WHERE id = ?"), { sale.id });
    EXPECT_EQ(header.at(0)["total_amount_minor"].get<qint64>(), sum);
}

} // namespace
} // namespace korvane::test
