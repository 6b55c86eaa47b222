#pragma once

#include <QString>

#include <map>

namespace korvane {

class ReportReader;

// What the counter's sales of a run of local days brought, by the one rule the day report, the
// reports and the dashboard all read: every counted sale of the days, whatever its payment
// method, less the goods taken back on those days (a return counts on its own day, whichever day
// its sale was made). Amounts in lira.
struct SalesRevenue
{
    qint64 count = 0; // counted sales
    double total = 0.0; // their totals, after their discounts
    double discount = 0.0; // their discounts
    double refunds = 0.0; // goods taken back on the days, in cash, by card or to the account
    double paidAtSale = 0.0; // what the sales took at the counter; later payments count apart

    double revenue() const { return total - refunds; }
    // What the sales left on the customers' accounts when they were made.
    double onCredit() const { return total - paidAtSale; }
};

// The sales of the days `firstDay` to `lastDay` ("2024-05-13"), both included.
SalesRevenue
readSalesRevenue(ReportReader &reader, const QString &firstDay, const QString &lastDay);
// The same, day by day (by day key); a day with neither a sale nor a return is absent.
std::map<QString, SalesRevenue>
readSalesRevenueByDay(ReportReader &reader, const QString &firstDay, const QString &lastDay);

// The money taken in on those days besides what their sales took at the counter: the deposits
// and payments on orders and the customers' payments and collections, on earlier sales too.
double readPaymentsTakenIn(ReportReader &reader, const QString &firstDay, const QString &lastDay);

} // namespace korvane
