#pragma once

// A shop's trading over a run of days, for the report benchmarks and for the tests that check the
// figures an owner reads against the raw rows: counter sales (three in ten paid "karma", cash,
// card and the rest on the account; cancelled ones, some written "İptal"), piece and weighed
// goods, returns paid back in cash, by card or to the account, later payments on sales taken on
// the day of the sale or days after it (as the sale detail's payment and as collections that name
// the sale), the customer ledger with its collections and hand-written debts, orders of every
// status and cash expenses. Times come in the three forms a file holds: local ISO text, UTC text
// ending in "Z" and epoch milliseconds (stored by the TEXT columns as their digits).
//
// The rows are written as the program writes them (the same ledger rows, payment breakdowns and
// line amounts), with bare statements in one transaction; the customers' balances are then
// reconciled with their ledger.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace SQLite {
class Database;
}

namespace korvane::bench {

struct ShopYearSize
{
    QDate firstDay;
    // The last and busiest day: its orders are all booked that day with a deposit of three
    // tenths and paid off on delivery, by cash and card in turn.
    QDate busyDay;
    int products = 0;
    int customers = 0;
    int sales = 0;
    int collections = 0;
    int manualDebts = 0;
    int orders = 0;
    int expenses = 0;
    int busySales = 0;
    int busyCollections = 0;
    int busyDeliveries = 0;
};

// A year of 150,000 sales of 500,000 lines, about 200,000 ledger rows, 10,000 orders of 30,000
// lines, 3,000 customers and 8,000 products.
inline const ShopYearSize kShopYear { .firstDay = { 2025, 1, 1 },
                                      .busyDay = { 2025, 12, 20 },
                                      .products = 8'000,
                                      .customers = 3'000,
                                      .sales = 150'000,
                                      .collections = 100'000,
                                      .manualDebts = 19'700,
                                      .orders = 10'000,
                                      .expenses = 3'000,
                                      .busySales = 1'500,
                                      .busyCollections = 150,
                                      .busyDeliveries = 80 };
// A month of the same shop, small enough to be written and read in a test: it starts in the
// month before the busy day's, so a month's figures have rows on both sides of their period.
inline const ShopYearSize kShopMonth { .firstDay = { 2025, 11, 21 },
                                       .busyDay = { 2025, 12, 20 },
                                       .products = 240,
                                       .customers = 90,
                                       .sales = 1'000,
                                       .collections = 150,
                                       .manualDebts = 40,
                                       .orders = 60,
                                       .expenses = 50,
                                       .busySales = 70,
                                       .busyCollections = 8,
                                       .busyDeliveries = 6 };

inline const QDate kShopYearBusyDay = kShopYear.busyDay;
inline const int kShopYearBusySales = kShopYear.busySales;
inline const int kShopYearBusyCollections = kShopYear.busyCollections;
inline const int kShopYearBusyDeliveries = kShopYear.busyDeliveries;

// The evening of a shop's busy day, for a clock the figures are read at.
QDateTime shopYearNow(const ShopYearSize &size = kShopYear);

// Writes the shop into a database that holds the version-63 schema and nothing else yet.
void fillShopYear(SQLite::Database &db, const ShopYearSize &size);

// A new version-63 file at `path` holding the shop.
void writeShopYear(const QString &path, const ShopYearSize &size);

// The cached version-63 shop-year (kShopYear), built on first use.
QString shopYearFile();

} // namespace korvane::bench
