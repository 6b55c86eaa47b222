// Each print record writes exactly the columns of its table in a fresh database: a column the
// record writes and the table lacks fails every save, and one the table has and the record leaves
// out is never filled.

#include "infrastructure/database/database_fixture.h"

#include "domain/printing/printing_models.h"

namespace korvane {
namespace {

using PrintColumnsTest = test::LegacyDatabaseTest;

TEST_F(PrintColumnsTest, EachRecordWritesExactlyItsTablesColumns)
{
    const struct
    {
        const char *table;
        Json written;
    } cases[] = {
        { "printer_devices", PrinterDeviceProfile().toMap() },
        { "printer_routes", PrinterRoute().toMap() },
        { "print_design_profiles", PrintDesignProfile().toMap() },
        { "print_jobs", PrintJobRecord().toMap() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortedKeys(c.written), columnsOf(QLatin1String(c.table))) << c.table;
}

} // namespace
} // namespace korvane
