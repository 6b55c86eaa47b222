/*
 * Checks the order in which mutations are sent, with no database or server involved. Compact
 * strings are turned into entries, passed through SyncDependencyOrder::ordered() and turned back
 * into strings, so that given and expected orders can be read side by side. The cases cover
 * parents and children, deletes, ties, resets and repeated writes of one record. A second test
 * pins single ranks.
 */
#include "infrastructure/sync_v4/sync_dependency_order.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// "type:id:OP" entries, the operation U or D; "reset" for a system reset.
std::vector<Json> dependencyEntries(const std::vector<std::string> &specs)
{
    std::vector<Json> entries;
    for (const std::string &spec : specs) {
        // "product:p:D" gives three parts and becomes a delete; "reset" has no colon, gives one
        // part and takes the first branch.
        const QStringList parts = QString::fromStdString(spec).split(QLatin1Char(':'));
        Json entry = Json::object();
        if (parts.size() == 1) {
            entry["entity_type"] = "system_reset";
            entry["entity_id"] = "operational";
            entry["operation"] = "UPSERT";
        } else {
            entry["entity_type"] = parts[0];
            entry["entity_id"] = parts[1];
            entry["operation"] = parts[2] == QLatin1String("D") ? "DELETE" : "UPSERT";
        }
        // An extra key that carries the original string through the sorting, so the result needs
        // no rebuilding.
        entry["spec"] = spec;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> dependencySpecs(const std::vector<Json> &entries)
{
    std::vector<std::string> specs;
    for (const Json &entry : entries)
        specs.push_back(entry["spec"].get<std::string>());
    return specs;
}

struct OrderCase
{
    const char *name;
    std::vector<std::string> given;
    std::vector<std::string> expected;
};

TEST(SyncDependencyOrder, OrdersParentsFirstDeletesLastAndNeverCrossesAReset)
{
    // The last two cases guard against a plain sort by rank. It would move the delete behind the
    // upsert of the same record, and a product deleted and then created again would end up
    // deleted.
    const std::vector<OrderCase> cases {
        { "parents before children, unknown kinds last",
          { "hazelnut:h:U", "sale:s:U", "order:o:U", "customer:c:U", "product:p:U" },
          { "product:p:U", "customer:c:U", "order:o:U", "sale:s:U", "hazelnut:h:U" } },
        { "deletes after every upsert, children first",
          { "product:p:D", "customer:c:U", "sale:s:D", "financial_transaction:f:D" },
          { "customer:c:U", "financial_transaction:f:D", "sale:s:D", "product:p:D" } },
        { "equal rank keeps the given order",
          { "customer:b:U", "customer:a:U", "product:z:U" },
          { "product:z:U", "customer:b:U", "customer:a:U" } },
        { "segments at resets",
          { "sale:s:U", "product:p:U", "reset", "sale:t:U", "customer:c:U" },
          { "product:p:U", "sale:s:U", "reset", "customer:c:U", "sale:t:U" } },
        { "a record deleted then created again ends created",
          { "customer:c:D", "customer:c:U", "product:p:U" },
          { "product:p:U", "customer:c:D", "customer:c:U" } },
        { "two writes of one record keep their order around other kinds",
          { "sale:s:U", "product:p:D", "product:p:U", "customer:c:U" },
          { "product:p:D", "customer:c:U", "sale:s:U", "product:p:U" } },
    };
    for (const OrderCase &c : cases) {
        EXPECT_EQ(dependencySpecs(SyncDependencyOrder::ordered(dependencyEntries(c.given))),
                  c.expected)
                << c.name;
    }
}

TEST(SyncDependencyOrder, RanksFollowTheTable)
{
    // A lower rank is upserted earlier, so product at 0 leads and warehouse_stock at 99 comes
    // behind the other three.
    EXPECT_EQ(SyncDependencyOrder::rank(QStringLiteral("product")), 0);
    EXPECT_EQ(SyncDependencyOrder::rank(QStringLiteral("customer_installment")), 7);
    EXPECT_EQ(SyncDependencyOrder::rank(QStringLiteral("gib_invoice")), 10);
    EXPECT_EQ(SyncDependencyOrder::rank(QStringLiteral("warehouse_stock")), 99);
}

} // namespace
} // namespace korvane
