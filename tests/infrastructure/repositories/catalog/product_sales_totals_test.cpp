/*
 * Compares the best-selling order the repository returns with an order computed afresh from the
 * sale and order lines. The repository relies on kept sales figures, which triggers maintain, so
 * the tests change lines, sales and orders in many ways and compare after each step. A last test
 * drops one trigger and expects a newly built repository to bring the figures up to date.
 */
#include "infrastructure/repositories/catalog/catalog_fixture.h"

#include <QMap>

#include <functional>

namespace korvane::test {
namespace {

class ProductSalesTotalsTest : public CatalogTest
{
protected:
    // The best-selling order worked out here from the lines: units of sales that are not
    // cancelled and of orders neither cancelled nor deleted, most first, then by name.
    QStringList expectedOrder()
    {
        QMap<QString, double> units;
        // UNION ALL matters: a plain UNION would merge two lines with the same product and
        // quantity and lose units. The inner joins also leave out lines whose sale or order no
        // longer exists.
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT si.product_id, si.quantity FROM sale_items si JOIN sales s ON s.id "
                     "= si.sale_id WHERE s.status != 'cancelled' UNION ALL SELECT oi.product_id, "
                     "oi.quantity FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE "
                     "o.is_deleted = 0 AND o.status != 'cancelled'")))
            units[row::text(row, "product_id")] += row::real(row, "quantity");
        struct Entry
        {
            double units;
            // Kept as UTF-8 because SQLite compares text by bytes by default, while QString
            // compares UTF-16 units and can order some characters differently.
            QByteArray name;
            qint64 rowid;
            QString id;
        };
        std::vector<Entry> entries;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT rowid, id, name FROM products WHERE is_active = 1"))) {
            const QString id = row::text(row, "id");
            // A product without lines gets 0 units from value(), so unsold products still appear
            // in the order.
            entries.push_back({ units.value(id),
                                row::text(row, "name").toUtf8(),
                                row::integer(row, "rowid"),
                                id });
        }
        // The rowid settles equal units and equal names, so the order is complete and std::sort,
        // which is not stable, cannot vary the result.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.units != b.units)
                return a.units > b.units;
            if (a.name != b.name)
                return a.name < b.name;
            return a.rowid < b.rowid;
        });
        QStringList order;
        for (const Entry &e : entries)
            order.push_back(e.id);
        return order;
    }

    QStringList bestSelling()
    {
        // A limit of 1000 takes the whole small catalogue as one page.
        return ids(repository->findFiltered({}, 1000, 0, {}, {}, QStringLiteral("best_selling")));
    }

    void run(const char *sql) { gateway.execute(QString::fromUtf8(sql)); }
};

// Every way the lines and their documents are written keeps the kept figures equal to the sums.
TEST_F(ProductSalesTotalsTest, TheOrderFollowsTheLinesThroughEveryKindOfWrite)
{
    seedCatalogue();
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("8690000000035"), 5);
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("8690000000042"), 2);
    addOrder(QStringLiteral("o1"), QStringLiteral("created"), QStringLiteral("12345"), 4);

    // The steps share one database and build on each other, so their order matters. The raw SQL
    // names lines by sale id, dash and product id, as in s1-8690000000035.
    const struct
    {
        const char *name;
        std::function<void()> write;
    } steps[] = {
        { "before any write",
          [] {
          } },
        { "a new sale",
          [&] {
              addSale(QStringLiteral("s2"),
                      QStringLiteral("completed"),
                      QStringLiteral("8690000000059"),
                      6);
          } },
        { "a line replaced by another product's",
          [&] {
              // The 5 units of 8690000000035 go and 8690000000066 gains 9. SQLite fires delete
              // triggers for a replaced row only with recursive triggers on, so this write is easy
              // to miss.
              run("INSERT OR REPLACE INTO sale_items (id, sale_id, product_id, quantity, "
                  "unit_price, subtotal, created_at) VALUES ('s1-8690000000035', 's1', "
                  "'8690000000066', 9, 1, 9, 'n')");
          } },
        { "a duplicate line ignored",
          [&] {
              // The line id is already taken by sale s2, so the 50 units must not reach the
              // figures.
              run("INSERT OR IGNORE INTO sale_items (id, sale_id, product_id, quantity, "
                  "unit_price, subtotal, created_at) VALUES ('s2-8690000000059', 's2', "
                  "'8690000000028', 50, 1, 50, 'n')");
          } },
        { "a sale cancelled",
          [&] {
              run("UPDATE sales SET status = 'cancelled' WHERE id = 's2'");
          } },
        { "and restored",
          [&] {
              run("UPDATE sales SET status = 'completed' WHERE id = 's2'");
          } },
        { "a quantity changed",
          [&] {
              run("UPDATE sale_items SET quantity = 0.25 WHERE id = 's1-8690000000042'");
          } },
        { "an order deleted",
          [&] {
              run("UPDATE orders SET is_deleted = 1 WHERE id = 'o1'");
          } },
        { "undeleted but cancelled",
          [&] {
              // The order goes from deleted to cancelled in one statement, so its 4 units stay out
              // before and after.
              run("UPDATE orders SET is_deleted = 0, status = 'cancelled' WHERE id = 'o1'");
          } },
        { "reopened",
          [&] {
              // Now neither deleted nor cancelled, the order counts its 4 units again.
              run("UPDATE orders SET status = 'ready' WHERE id = 'o1'");
          } },
        { "a sale row replaced",
          [&] {
              // A replace removes the old sale row before inserting the new one, so whatever the
              // foreign keys do to its lines has to show in the figures.
              run("INSERT OR REPLACE INTO sales (id, total_amount, status, created_at, updated_at) "
                  "VALUES ('s2', 1, 'completed', 'n', 'n')");
          } },
        { "a barcode change moving lines",
          [&] {
              const ProductEntity product = *repository->findById(QStringLiteral("8690000000066"));
              ProductEntity moved = product;
              moved.id = QStringLiteral("8690000000998");
              repository->update(moved, product.id, product);
          } },
        { "a sale deleted with its lines",
          [&] {
              run("DELETE FROM sales WHERE id = 's1'");
          } },
        { "a sale deleted with foreign keys off, its lines left behind",
          [&] {
              addSale(QStringLiteral("s3"),
                      QStringLiteral("completed"),
                      QStringLiteral("12345"),
                      3);
              run("PRAGMA foreign_keys = OFF");
              run("DELETE FROM sales WHERE id = 's3'");
              run("PRAGMA foreign_keys = ON");
          } },
        { "every line removed",
          [&] {
              run("DELETE FROM sale_items");
          } },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        // The first step writes nothing, so this also checks the starting figures.
        EXPECT_EQ(bestSelling(), expectedOrder());
    }
}

TEST_F(ProductSalesTotalsTest, AnUpgradeThatDroppedTheTriggersIsCaughtUpByTheNextRepository)
{
    seedCatalogue();
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("12345"), 5);
    // Shows the figures were right before the trigger goes, so a later difference comes from the
    // missed insert.
    EXPECT_EQ(bestSelling(), expectedOrder());
    // As a rebuild of the table by an upgrade step would leave it.
    run("DROP TRIGGER product_sales_sale_items_ai");
    addSale(QStringLiteral("s2"), QStringLiteral("completed"), QStringLiteral("8690000000042"), 50);
    // The 50 units went in without the trigger; building the repository is what has to bring the
    // figures level.
    repository = newRepository();
    EXPECT_EQ(bestSelling(), expectedOrder());
    // With 50 units against 5 the leader is known, so the check does not rest on the computed
    // order alone.
    EXPECT_EQ(bestSelling().first(), QStringLiteral("8690000000042"));
}

} // namespace
} // namespace korvane::test
