#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>

namespace korvane {

enum class DateRangePreset { today, thisWeek, thisMonth, last3Months, custom };

QString label(DateRangePreset preset);

// A report period of whole local days: from 00:00:00.000 of the first day to 23:59:59 of the
// last. Two periods are equal when they cover the same instants, whatever preset made them, so
// a custom period over a preset's days shares that preset's cached figures.
struct DateRange
{
    QDateTime start;
    QDateTime end;
    DateRangePreset preset = DateRangePreset::today;

    static DateRange today();
    // Monday to Sunday of the current week.
    static DateRange thisWeek();
    static DateRange thisMonth();
    // From the 1st of the month three months back to today.
    static DateRange last3Months();
    static DateRange custom(const QDateTime &first, const QDateTime &last);

    bool operator==(const DateRange &other) const
    {
        return start == other.start && end == other.end;
    }
};

size_t qHash(const DateRange &range, size_t seed = 0) noexcept;

} // namespace korvane

template<>
struct std::hash<korvane::DateRange>
{
    size_t operator()(const korvane::DateRange &range) const noexcept
    {
        return korvane::qHash(range);
    }
};

namespace korvane {

// One period's headline figures; amounts in lira.
struct ReportSummary
{
    double totalRevenue = 0.0;
    qint64 totalSales = 0;
    double totalDebt = 0.0;
    double totalCollected = 0.0;
    double averageBasket = 0.0;
    qint64 newCustomers = 0;
    DateRange range;

    bool operator==(const ReportSummary &) const = default;
};

// One day of a period's revenue series. From the ledger the count is sales less cancellations,
// so it can be 0 or negative.
struct DailyRevenue
{
    QDateTime date; // local midnight
    double total = 0.0;
    qint64 count = 0;
    double debt = 0.0;

    bool operator==(const DailyRevenue &) const = default;
};

// One line of the best-selling products of a period.
struct ProductPerformance
{
    QString productId;
    QString productName;
    QString categoryName;
    // In `unit`: weighed goods with their fraction.
    double quantitySold = 0.0;
    double revenue = 0.0;
    qint64 rank = 0; // 1 for the highest revenue
    // The unit its lines count in (LineUnit): "kg" for weighed goods.
    QString unit = QStringLiteral("adet");

    bool operator==(const ProductPerformance &) const = default;
};

// One line of a period's category breakdown.
struct CategoryRevenue
{
    QString name;
    double revenue = 0.0;
    qint64 count = 0;
    double sharePercent = 0.0;

    bool operator==(const CategoryRevenue &) const = default;
};

// One debtor of the receivables aging list, open amounts by the age of their sales.
struct DebtAgingRow
{
    QString customerName;
    double days0to30 = 0.0;
    double days31to60 = 0.0;
    double days61to90 = 0.0;
    double daysOver90 = 0.0;

    bool operator==(const DebtAgingRow &) const = default;
};

} // namespace korvane
