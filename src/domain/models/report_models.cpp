#include "domain/models/report_models.h"

#include "platform/clock/clock.h"

#include <QHashFunctions>

namespace korvane {

namespace {

DateRange reportDays(const QDate &first, const QDate &last, DateRangePreset preset)
{
    return { QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)), preset };
}

} // namespace

QString label(DateRangePreset preset)
{
    switch (preset) {
    case DateRangePreset::today:
        return QStringLiteral("Bugün");
    case DateRangePreset::thisWeek:
        return QStringLiteral("Bu Hafta");
    case DateRangePreset::thisMonth:
        return QStringLiteral("Bu Ay");
    case DateRangePreset::last3Months:
        return QStringLiteral("Son 3 Ay");
    case DateRangePreset::custom:
        break;
    }
    return QStringLiteral("Özel Aralık");
}

DateRange DateRange::today()
{
    const QDate day = Clock::instance().now().date();
    return reportDays(day, day, DateRangePreset::today);
}

DateRange DateRange::thisWeek()
{
    // Calendar days, not 24-hour steps: on the Sunday evening after the autumn clock change,
    // six times 24 hours back from now is already Tuesday.
    const QDate day = Clock::instance().now().date();
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return reportDays(monday, monday.addDays(6), DateRangePreset::thisWeek);
}

DateRange DateRange::thisMonth()
{
    const QDate day = Clock::instance().now().date();
    const QDate first(day.year(), day.month(), 1);
    return reportDays(first, first.addMonths(1).addDays(-1), DateRangePreset::thisMonth);
}

DateRange DateRange::last3Months()
{
    const QDate day = Clock::instance().now().date();
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(-3);
    return reportDays(first, day, DateRangePreset::last3Months);
}

DateRange DateRange::custom(const QDateTime &first, const QDateTime &last)
{
    return reportDays(first.date(), last.date(), DateRangePreset::custom);
}

size_t qHash(const DateRange &range, size_t seed) noexcept
{
    return ::qHash(range.start, seed) ^ ::qHash(range.end, seed);
}

} // namespace korvane
