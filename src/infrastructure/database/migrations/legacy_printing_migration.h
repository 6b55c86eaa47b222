#pragma once

#include "platform/json/json.h"

#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

// The move of an older database's printing to the print tables: the design profiles seeded from
// the receipt and label switches of the `settings` row, the receipt and label printers of that
// row as devices with their routes, and the rows of the old `print_queue` as print jobs. Runs
// inside the upgrade; every insertion is INSERT OR IGNORE, so a second run adds nothing. SQLite
// errors reach the caller.
class LegacyPrintingMigration
{
public:
    // The print tables and their indexes, without any profile.
    static void createPrintingV2Tables(SQLite::Database &db);

    // The three default design profiles with their options taken from the first `settings`
    // row; nothing when there is no row.
    static void seedLegacyPrintingProfiles(SQLite::Database &db);

    // One `printer_devices` row (column → value) for a printer of the old settings; touches no
    // database. `legacyTransport` is the old word ("tcp", "windows", "usb", …).
    static Json printingDeviceRow(const Json &transportConfig,
                                  std::string_view legacyTransport,
                                  const std::string &id,
                                  bool isLabelPrinter,
                                  const std::string &name,
                                  const std::string &now);

    // The settings' receipt and label printers as devices with their routes, then the old queue.
    // Does nothing at all when there is no `settings` row.
    static void migratePrintingDevicesAndRoutes(SQLite::Database &db);

    // The rows of `print_queue` as jobs ("legacy-" and the old id); the old rows that were still
    // to print are marked as moved.
    static void migrateLegacyPrintJobs(SQLite::Database &db);
};

} // namespace korvane
