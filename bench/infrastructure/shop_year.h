#pragma once

// A shop's year for the report benchmarks: 150,000 sales of 500,000 lines (three in ten paid
// "karma", cash and card with the rest on the account), the customer ledger with its
// collections and hand-written debts (about 180,000 rows), 10,000 orders of 30,000 lines,
// 3,000 customers, 8,000 products, refunds, cancellations and cash expenses. Times come in the
// three forms a file holds: local ISO text, UTC text ending in "Z" and epoch milliseconds.
// The year runs from 2025-01-01 to kShopYearBusyDay, whose day is a busy one.

#include <QDateTime>
#include <QString>

namespace korvane::bench {

// The last and busiest day: 1,500 sales, 150 collections and 80 orders delivered, each booked
// that day with a deposit of three tenths and paid off on delivery, by cash and card in turn.
inline const QDate kShopYearBusyDay { 2025, 12, 20 };
inline constexpr int kShopYearBusySales = 1'500;
inline constexpr int kShopYearBusyCollections = 150;
inline constexpr int kShopYearBusyDeliveries = 80;

// The evening of the busy day, for a clock the figures are read at.
QDateTime shopYearNow();

// The cached version-62 shop-year, built on first use (with bare statements in one transaction).
QString shopYearFile();

} // namespace korvane::bench
