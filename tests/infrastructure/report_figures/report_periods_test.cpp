// Report periods are whole local days, and a stored time is matched by its local day whatever
// form it was stored in. The program runs these under Istanbul (no daylight saving) and Berlin.

#include "infrastructure/repositories/report_period_sql.h"
#include "report_figures_fixture.h"

#include <QHash>

namespace korvane::test {
namespace {

QDateTime localAt(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

struct PresetCase
{
    const char *name;
    QDateTime now;
    DateRange (*make)();
    QDate first;
    QDate last;
    DateRangePreset preset;
};

TEST(ReportPeriods, PresetsCoverWholeLocalDays)
{
    const std::vector<PresetCase> cases {
        { "month in December", localAt(2026, 12, 10), &DateRange::thisMonth, QDate(2026, 12, 1),
          QDate(2026, 12, 31), DateRangePreset::thisMonth },
        { "leap February", localAt(2028, 2, 10), &DateRange::thisMonth, QDate(2028, 2, 1),
          QDate(2028, 2, 29), DateRangePreset::thisMonth },
        { "last three months on 15 February", localAt(2026, 2, 15), &DateRange::last3Months,
          QDate(2025, 11, 1), QDate(2026, 2, 15), DateRangePreset::last3Months },
        { "last three months on 31 May", localAt(2026, 5, 31), &DateRange::last3Months,
          QDate(2026, 2, 1), QDate(2026, 5, 31), DateRangePreset::last3Months },
        { "week on a Monday", localAt(2026, 12, 14, 0, 5), &DateRange::thisWeek,
          QDate(2026, 12, 14), QDate(2026, 12, 20), DateRangePreset::thisWeek },
        { "week on a Sunday", localAt(2026, 12, 20, 23, 30), &DateRange::thisWeek,
          QDate(2026, 12, 14), QDate(2026, 12, 20), DateRangePreset::thisWeek },
        { "week on the Sunday evening of the autumn clock change", localAt(2026, 10, 25, 23, 30),
          &DateRange::thisWeek, QDate(2026, 10, 19), QDate(2026, 10, 25),
          DateRangePreset::thisWeek },
        { "today late in the evening", localAt(2026, 3, 1, 23, 59), &DateRange::today,
          QDate(2026, 3, 1), QDate(2026, 3, 1), DateRangePreset::today },
    };
    auto clock = std::make_shared<ManualClock>();
    ScopedClock installed(clock);
    for (const PresetCase &c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(c.now);
        const DateRange range = c.make();
        EXPECT_EQ(range.start, QDateTime(c.first, QTime(0, 0)));
        EXPECT_EQ(range.end, QDateTime(c.last, QTime(23, 59, 59)));
        EXPECT_EQ(range.preset, c.preset);
    }
}

TEST(ReportPeriods, LabelsOfThePresets)
{
    EXPECT_EQ(label(DateRangePreset::today), QStringLiteral("Bugün"));
    EXPECT_EQ(label(DateRangePreset::thisWeek), QStringLiteral("Bu Hafta"));
    EXPECT_EQ(label(DateRangePreset::thisMonth), QStringLiteral("Bu Ay"));
    EXPECT_EQ(label(DateRangePreset::last3Months), QStringLiteral("Son 3 Ay"));
    EXPECT_EQ(label(DateRangePreset::custom), QStringLiteral("Özel Aralık"));
}

TEST(ReportPeriods, CustomRangeOfAPresetsDaysIsTheSameKey)
{
    auto clock = std::make_shared<ManualClock>(localAt(2026, 12, 15, 14, 30));
    ScopedClock installed(clock);

    const DateRange sameDay
            = DateRange::custom(localAt(2026, 12, 15, 8, 0), localAt(2026, 12, 15, 20, 45));
    EXPECT_EQ(sameDay.start, localAt(2026, 12, 15, 0, 0));
    EXPECT_EQ(sameDay.end, QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)));
    EXPECT_EQ(sameDay.preset, DateRangePreset::custom);
    EXPECT_EQ(sameDay, DateRange::today());
    EXPECT_EQ(qHash(sameDay), qHash(DateRange::today()));
    EXPECT_EQ(std::hash<DateRange>()(sameDay), std::hash<DateRange>()(DateRange::today()));

    QHash<DateRange, QString> cache;
    cache.insert(DateRange::thisMonth(), QStringLiteral("month figures"));
    const DateRange month
            = DateRange::custom(localAt(2026, 12, 1, 9, 0), localAt(2026, 12, 31, 18, 0));
    EXPECT_EQ(cache.value(month), QStringLiteral("month figures"));

    EXPECT_FALSE(DateRange::custom(localAt(2026, 12, 1), localAt(2026, 12, 30))
                 == DateRange::thisMonth());
    EXPECT_FALSE(DateRange::custom(localAt(2026, 12, 14), localAt(2026, 12, 15))
                 == DateRange::today());
}

class LocalDayKeyTest : public ReportFiguresTest
{
protected:
    QString keyOf(const Json &stored)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("WITH t(created_at) AS (SELECT ?) SELECT %1 AS k FROM t")
                        .arg(sql::localDayKey(QStringLiteral("created_at"))),
                { stored });
        return rows.at(0)["k"].get<QString>();
    }
};

struct DayKeyCase
{
    const char *name;
    QDateTime instant; // UTC
    QDate istanbul;
    QDate berlin;
};

TEST_F(LocalDayKeyTest, EveryStorageFormGivesTheLocalDay)
{
    const Qt::TimeSpec utc = Qt::UTC;
    const std::vector<DayKeyCase> cases {
        { "late evening UTC", QDateTime(QDate(2026, 3, 1), QTime(22, 30), utc), QDate(2026, 3, 2),
          QDate(2026, 3, 1) },
        { "just before local midnight in Berlin", QDateTime(QDate(2026, 7, 1), QTime(21, 59), utc),
          QDate(2026, 7, 2), QDate(2026, 7, 1) },
        { "night of the spring clock change", QDateTime(QDate(2026, 3, 29), QTime(0, 30), utc),
          QDate(2026, 3, 29), QDate(2026, 3, 29) },
        { "early morning UTC", QDateTime(QDate(2026, 12, 15), QTime(2, 0), utc),
          QDate(2026, 12, 15), QDate(2026, 12, 15) },
    };
    const QByteArray zone = qgetenv("TZ");
    for (const DayKeyCase &c : cases) {
        const QDate expected = zone == "Europe/Berlin" ? c.berlin
                : zone == "Europe/Istanbul"            ? c.istanbul
                                                       : c.instant.toLocalTime().date();
        for (const Stored form : { Stored::local, Stored::utc, Stored::epochMs }) {
            SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(int(form)));
            EXPECT_EQ(keyOf(stored(c.instant, form)), expected.toString(Qt::ISODate));
        }
        // A TEXT column keeps an integer written into it as its digits.
        EXPECT_EQ(keyOf(QString::number(c.instant.toMSecsSinceEpoch())),
                  expected.toString(Qt::ISODate));
    }
}

TEST_F(ReportFiguresTest, TheLastMomentOfThePeriodsLastDayIsInside)
{
    const QDateTime lastMoment(QDate(2026, 4, 30), QTime(23, 59, 59, 700));
    int n = 0;
    for (const Stored form : { Stored::local, Stored::utc, Stored::epochMs })
        addSale(QStringLiteral("s") + QString::number(++n), 10.0, 10.0, stored(lastMoment, form));

    const ReportSummary april = await(repo.getSummary(
            DateRange::custom(QDateTime(QDate(2026, 4, 1), QTime()), lastMoment)));
    EXPECT_EQ(april.totalSales, 3);
    EXPECT_DOUBLE_EQ(april.totalRevenue, 30.0);
    const ReportSummary may = await(repo.getSummary(
            DateRange::custom(QDateTime(QDate(2026, 5, 1), QTime()), QDateTime(QDate(2026, 5, 1), QTime()))));
    EXPECT_EQ(may.totalSales, 0);
}

} // namespace
} // namespace korvane::test
