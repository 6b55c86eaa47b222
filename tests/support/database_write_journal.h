#pragma once

// What the database write driver (database_write_driver.cpp) and the crash tests that kill it
// agree on: the driver's own journal table, written in the same gateway transaction as each
// repository write, and the lines it prints after each commit.
//
// The product repository moves stock without a movement row, so the journal is the record that
// the crash tests hold the stock against: a product's stock is the sum of its journal deltas (the
// create row carries the initial stock), and its outbox payload carries the stock of its last
// create or edit.

namespace korvane::test::write_journal {

inline constexpr char kTable[] = "crash_driver_journal";

inline constexpr char kCreateTable[]
        = "CREATE TABLE IF NOT EXISTS crash_driver_journal (seq INTEGER PRIMARY KEY, "
          "round INTEGER NOT NULL, kind TEXT NOT NULL, product_id TEXT NOT NULL, "
          "delta INTEGER NOT NULL, stock_after INTEGER NOT NULL)";

// Journal kinds, each one repository path.
inline constexpr char kCreate[] = "create"; // SqliteProductRepository::create
inline constexpr char kEdit[] = "edit"; // SqliteProductRepository::update with a new quantity
inline constexpr char kMove[] = "move"; // SqliteProductRepository::increaseStock/decreaseStock

// Product ids are "869" and the journal seq of their create row in ten digits: thirteen digits
// that the barcode rules store as they are.
inline constexpr char kProductPrefix[] = "869";

// Lines on the driver's standard output, each written whole by one write(2):
//   "opening"                                            the opening starts now
//   "opened <next seq>"                                  the opening has finished
//   "committed <seq> <kind> <product id> <stock after>"  that write has committed
//   "recovered ..."                                      the driver's opening set a file aside
//   "failed <message>"                                   the driver stops (exit code 2)
//   "done"                                               --max-ms has passed (exit code 0)

} // namespace korvane::test::write_journal
