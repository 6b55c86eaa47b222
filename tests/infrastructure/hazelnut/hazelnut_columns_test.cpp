// Each hazelnut record writes exactly the columns of its table in a fresh database: a column the
// record writes and the table lacks fails every insert, and one the table has and the record
// leaves out is lost on every sync. The escrow's joined names are read only, never written.

#include "infrastructure/database/database_fixture.h"

#include "domain/models/hazelnut_models.h"

namespace korvane {
namespace {

using HazelnutColumnsTest = test::LegacyDatabaseTest;

TEST_F(HazelnutColumnsTest, EachRecordWritesExactlyItsTablesColumns)
{
    const struct
    {
        const char *table;
        Json written;
    } cases[] = {
        { "warehouses", WarehouseEntity().toMap() },
        { "customer_hazelnut_escrow", CustomerHazelnutEscrowEntity().toMap() },
        { "warehouse_hazelnut_movements", WarehouseHazelnutMovementEntity().toMap() },
        { "hazelnut_price_cuts", HazelnutPriceCutEntity().toMap() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortedKeys(c.written), columnsOf(QLatin1String(c.table))) << c.table;
}

} // namespace
} // namespace korvane
