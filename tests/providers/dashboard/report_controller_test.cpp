/*
 * Checks the report summaries, the report controller and the workbooks it exports. The figures
 * come from the real report queries over a test database, behind a wrapper that counts summary
 * queries, and sharing is replaced by a recorder. Summaries are cached by period, so the count
 * shows whether a read reached the repository. Exports run from the controller through a written
 * file to the sharer, and the tests look at both ends. The expected file names and dates rely on
 * the fixture's pinned day, 2 March 2026.
 */
#include "providers/reports/report_providers.h"

#include "infrastructure/report_service/report_figures_fixture.h"
#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/await_task.h"
#include "support/settled_holder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The real report figures, counting the summaries asked for.
class CountingReportRepository final : public IReportRepository
{
public:
    explicit CountingReportRepository(std::shared_ptr<IReportRepository> real)
        : m_real(std::move(real))
    { }

    // Only getSummary() raises this; the other queries pass through uncounted.
    int summaries = 0;

    QCoro::Task<ReportSummary> getSummary(DateRange range) override
    {
        ++summaries;
        return m_real->getSummary(range);
    }
    QCoro::Task<QList<DailyRevenue>> getDailyRevenue(DateRange range) override
    {
        return m_real->getDailyRevenue(range);
    }
    QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range, int limit) override
    {
        return m_real->getTopProducts(range, limit);
    }
    QCoro::Task<QList<CategoryRevenue>> getCategoryRevenue(DateRange range) override
    {
        return m_real->getCategoryRevenue(range);
    }
    QCoro::Task<QList<CategoryRevenue>> getSaleCategoryRevenue(DateRange range) override
    {
        return m_real->getSaleCategoryRevenue(range);
    }
    QCoro::Task<QList<DebtAgingRow>> getDebtAging() override { return m_real->getDebtAging(); }
    QCoro::Task<std::vector<Json>> getVatBreakdown(QDateTime start, QDateTime end) override
    {
        return m_real->getVatBreakdown(start, end);
    }

private:
    std::shared_ptr<IReportRepository> m_real;
};

class ReportControllerTest : public ReportFiguresTest
{
protected:
    ReportControllerTest()
        : repository(std::make_shared<CountingReportRepository>(
                std::make_shared<SqliteReportRepository>(reader())))
        , container({ ownDatabase(),
                      reportRepositoryProvider.overrideWithValue(
                              std::shared_ptr<IReportRepository>(repository)),
                      fileSharerProvider.overrideWithValue(std::shared_ptr<FileSharer>(sharer)) })
    { }

    // The holder is taken by value, which keeps it alive during the wait. A holder that never
    // settles is recorded as a failure, and its current state is returned all the same.
    template<class Holder>
    auto settled(std::shared_ptr<Holder> holder)
    {
        EXPECT_TRUE(test::waitUntilSettled(*holder));
        return holder->state();
    }

    QStringList exportedFiles() const
    {
        return QDir(AppPaths::temporary()).entryList(QDir::Files);
    }

    // Members are built in this order. The container comes last because its overrides take the
    // sharer and the repository, and for the same reason it is destroyed first.
    ScopedKorvaneHome home;
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    std::shared_ptr<CountingReportRepository> repository;
    Container container;
};

TEST_F(ReportControllerTest, AnEarlierPeriodsFiguresComeFromTheCache)
{
    addSale(QStringLiteral("s1"), 80.0, 80.0, toIso8601String(pinnedNow()));
    const DateRange thisMonth = DateRange::thisMonth();
    const DateRange lastMonth = DateRange::custom(QDateTime(QDate(2026, 2, 1), QTime(9, 0)),
                                                  QDateTime(QDate(2026, 2, 28), QTime(9, 0)));

    EXPECT_EQ(settled(container.read(reportSummaryProvider(thisMonth))).value().totalRevenue, 80.0);
    EXPECT_EQ(settled(container.read(reportSummaryProvider(lastMonth))).value().totalRevenue, 0.0);
    // Going back to the first period must not query again; the total of 2 below covers this read
    // as well.
    EXPECT_EQ(settled(container.read(reportSummaryProvider(thisMonth))).value().totalRevenue, 80.0);
    // The same days chosen by hand share the preset's figures.
    const DateRange sameDays = DateRange::custom(thisMonth.start, thisMonth.end.addSecs(-3600));
    // Ending an hour earlier still falls on the same last day, so the period counts as equal: the
    // cache goes by days, not by exact times.
    EXPECT_EQ(settled(container.read(reportSummaryProvider(sameDays))).value().totalRevenue, 80.0);
    // Four reads over two distinct periods make two queries.
    EXPECT_EQ(repository->summaries, 2);

    // A sync that pulled sales rebuilds the repository, and with it every figure.
    container.invalidate(reportRepositoryProvider);
    // The figures are not looked at; the call only makes the load run so that it can be counted.
    settled(container.read(reportSummaryProvider(thisMonth)));
    EXPECT_EQ(repository->summaries, 3);
}

TEST_F(ReportControllerTest, TheControllerLoadsThisMonthAndThenTheChosenPeriod)
{
    auto controller = container.read(reportControllerProvider);
    EXPECT_EQ(controller->range(), DateRange::thisMonth());
    const DateRange lastMonth = DateRange::custom(QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                                                  QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    // The task ends when the new period has loaded, so the state can be checked without a further
    // wait.
    awaitTask(controller->setRange(lastMonth));
    EXPECT_EQ(controller->range(), lastMonth);
    EXPECT_EQ(controller->state().status(), AsyncValue<FullReportData>::Status::Data);
    // One summary for the month the controller starts with and one for the chosen period.
    EXPECT_EQ(repository->summaries, 2);
}

TEST_F(ReportControllerTest, EndOfDayExportsTodayWhateverThePeriod)
{
    // The two amounts differ on purpose: the revenue row must show 40, not 25.
    addSale(QStringLiteral("today"), 40.0, 25.0, toIso8601String(pinnedNow().addSecs(-3600)));
    // This sale lies inside the period passed to the export, so it would appear if the end-of-day
    // report followed that period.
    addSale(QStringLiteral("feb"), 99.0, 99.0, toIso8601String(QDateTime(QDate(2026, 2, 10), QTime(10, 0))));
    const DateRange february = DateRange::custom(QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                                                 QDateTime(QDate(2026, 2, 28), QTime(0, 0)));

    auto controller = container.read(reportControllerProvider);
    // February is passed in, yet the file name and the subject carry the pinned day.
    const QString path = awaitTask(controller->exportReport(february, QStringLiteral("end_of_day")));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_gun_sonu_20260302.xlsx"));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Gün Sonu Raporu - 02.03.2026"));
    const XlsxSheet sheet = readXlsxSheet(path);
    // A total of 139 here would mean that the February sale had been added.
    EXPECT_EQ(sheet.texts(5), (QStringList { "Toplam Ciro:", "40", "TL" }));
    EXPECT_EQ(sheet.texts(8), (QStringList { "Toplam Satış Adedi:", "1" }));
    // With 13 rows, index 12 is the last one, so today's sale is the only one listed.
    ASSERT_EQ(sheet.rows.size(), 13);
    EXPECT_EQ(sheet.texts(12).value(0), QStringLiteral("today"));
}

TEST_F(ReportControllerTest, SalesAndVatFollowThePeriodAndAnUnknownTypeWritesNothing)
{
    addSale(QStringLiteral("feb"), 99.0, 99.0, toIso8601String(QDateTime(QDate(2026, 2, 10), QTime(10, 0))));
    const DateRange february = DateRange::custom(QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                                                 QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    auto controller = container.read(reportControllerProvider);

    // An unknown type is reported by an empty path, not by an exception, and leaves neither a file
    // nor a share behind.
    EXPECT_TRUE(awaitTask(controller->exportReport(february, QStringLiteral("pdf"))).isEmpty());
    EXPECT_TRUE(exportedFiles().isEmpty());
    EXPECT_TRUE(sharer->shares().isEmpty());

    const QString sales = awaitTask(controller->exportReport(february, QStringLiteral("sales")));
    // The first sale stands in row 5, below the heading rows.
    EXPECT_EQ(readXlsxSheet(sales).texts(5).value(0), QStringLiteral("feb"));
    const QString vat = awaitTask(controller->exportReport(february, QStringLiteral("vat")));
    EXPECT_EQ(readXlsxSheet(vat).texts(1), QStringList { "Dönem: 01.02.2026 - 28.02.2026" });

    // The refused export left no entry, so the two shares line up with the two successful calls.
    // The size is asserted first because both entries are indexed next.
    ASSERT_EQ(sharer->shares().size(), 2);
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Özel Aralık Satış Raporu"));
    EXPECT_EQ(sharer->shares()[1].subject, QStringLiteral("KDV Matrah Raporu"));
}

TEST_F(ReportControllerTest, ASharingFailureReachesTheCallerWithItsText)
{
    // Set before the export, so the workbook is written normally and only the last step fails.
    sharer->failWith(QStringLiteral("paylaşım kapalı"));
    auto controller = container.read(reportControllerProvider);
    try {
        awaitTask(controller->exportReport(DateRange::today(), QStringLiteral("stock")));
        // Reached only when nothing was thrown; it ends the test at once.
        FAIL() << "the export reported success";
    } catch (const std::exception &error) {
        // Compares the characters, not the pointers, so the sharer's message must arrive
        // unchanged, Turkish letters included.
        EXPECT_STREQ(error.what(), "paylaşım kapalı");
    }
    // The workbook written before the failure stays.
    EXPECT_EQ(exportedFiles(), QStringList { "korvane_stok_raporu_20260302.xlsx" });
}

} // namespace
} // namespace korvane::test
