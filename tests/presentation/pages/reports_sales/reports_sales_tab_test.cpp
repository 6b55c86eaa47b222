#include "presentation/pages/reports/reports_sales_tab.h"

#include "config/theme/app_colors.h"
#include "infrastructure/report_service/report_figures_fixture.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/reports/revenue_bar_chart.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/preferences_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/printer_sink_process.h"
#include "support/receipt_print_support.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

namespace L = ReportsSalesLayout;

ReportSummary summaryOf(double revenue, double collected, double debt, qint64 sales = 3)
{
    ReportSummary summary;
    summary.totalRevenue = revenue;
    summary.totalCollected = collected;
    summary.totalDebt = debt;
    summary.totalSales = sales;
    summary.averageBasket = sales ? revenue / sales : 0;
    summary.newCustomers = 2;
    summary.range = DateRange::thisMonth();
    return summary;
}

QList<CategoryRevenue> categoryRows(int count)
{
    QList<CategoryRevenue> rows;
    for (int i = 0; i < count; ++i)
        rows.append({ QStringLiteral("Kategori %1").arg(i + 1), 1000.0 - i * 150, 5, 30.0 - i * 4 });
    return rows;
}

QString caption(const ReportMetricCard *card)
{
    auto *label = card->findChild<ReportElidedLabel *>(QStringLiteral("metricCaption"));
    return label ? label->fullText() : QString();
}

TEST(ReportsSalesLayoutTest, ColumnsCaptionsAndColours)
{
    const struct
    {
        int width;
        int columns;
        int cardWidth;
    } widths[] = { { 1200, 4, 291 }, { 980, 4, 236 }, { 979, 2, 483 }, { 520, 2, 254 },
                   { 519, 1, 519 }, { 300, 1, 300 } };
    for (const auto &c : widths) {
        EXPECT_EQ(L::metricColumns(c.width), c.columns) << c.width;
        EXPECT_EQ(L::metricCardWidth(c.width), c.cardWidth) << c.width;
    }
    const struct
    {
        double revenue;
        double collected;
        const char *text;
    } rates[] = { { 0, 0, "%0.0 tahsilat oranı" }, { 0, 50, "%0.0 tahsilat oranı" },
                  { 200, 150, "%75.0 tahsilat oranı" }, { 300, 100, "%33.3 tahsilat oranı" },
                  { 1500, 1149.5, "%76.6 tahsilat oranı" } };
    for (const auto &c : rates)
        EXPECT_EQ(L::collectionRateCaption(summaryOf(c.revenue, c.collected, 0)),
                  QString::fromUtf8(c.text))
                << c.revenue << " " << c.collected;
    EXPECT_EQ(L::creditAccent(0), ReportColors::green());
    EXPECT_EQ(L::creditAccent(-5), ReportColors::green());
    EXPECT_NE(L::creditAccent(0.01), ReportColors::green());
    EXPECT_EQ(L::categoryColor(5), L::categoryColor(0));
    EXPECT_EQ(L::categoryColor(0), ReportColors::green());
    EXPECT_EQ(L::categoryColor(1), ReportColors::gold());
    EXPECT_DOUBLE_EQ(L::categoryFill(50, 200), 0.25);
    EXPECT_DOUBLE_EQ(L::categoryFill(0, 0), 0);
}

TEST(ReportsSalesMetricsTest, CardsStandFourTwoOrOneARowByWidth)
{
    ReportsSalesMetrics metrics(summaryOf(1234.5, 900, 334.5, 12));
    const QList<ReportMetricCard *> cards = metrics.cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards.at(0)->value(), QStringLiteral("1.234,50 TL"));
    EXPECT_EQ(caption(cards.at(0)), QStringLiteral("12 tamamlanan satış"));
    EXPECT_EQ(caption(cards.at(1)), QStringLiteral("Satış başına ortalama"));
    EXPECT_EQ(caption(cards.at(2)), QStringLiteral("%72.9 tahsilat oranı"));
    EXPECT_EQ(cards.at(3)->value(), QStringLiteral("334,50 TL"));
    EXPECT_EQ(caption(cards.at(3)), QStringLiteral("2 yeni müşteri"));

    const struct
    {
        int width;
        int columns;
        int rows;
    } cases[] = { { 980, 4, 1 }, { 979, 2, 2 }, { 519, 1, 4 } };
    for (const auto &c : cases) {
        metrics.resize(c.width, 100);
        grabToPng(&metrics, QSize(c.width, metrics.sizeHint().height()),
                  QStringLiteral("reports_sales_metrics_%1").arg(c.width));
        EXPECT_EQ(metrics.columns(), c.columns) << c.width;
        QSet<int> tops;
        for (const ReportMetricCard *card : cards) {
            tops.insert(card->geometry().top());
            EXPECT_NEAR(card->width(), L::metricCardWidth(c.width), 1) << c.width;
        }
        EXPECT_EQ(tops.size(), c.rows) << c.width;
    }
}

TEST(ReportsSalesMetricsTest, CreditSalesOfNothingAreGreenAndOfAKurusOrange)
{
    ReportsSalesMetrics none(summaryOf(0, 0, 0, 0));
    EXPECT_EQ(none.cards().at(3)->property("accent").value<QColor>(), ReportColors::green());
    EXPECT_EQ(caption(none.cards().at(2)), QStringLiteral("%0.0 tahsilat oranı"));
    EXPECT_EQ(none.cards().at(0)->value(), QStringLiteral("0 TL"));
    ReportsSalesMetrics some(summaryOf(10, 9.99, 0.01, 1));
    EXPECT_EQ(some.cards().at(3)->property("accent").value<QColor>(), AppColors::warning);
    EXPECT_EQ(some.cards().at(3)->value(), QStringLiteral("0,01 TL"));
    grabToPng(&some, QSize(1000, 80), QStringLiteral("reports_sales_metrics_credit"));
}

TEST(ReportsSalesPrintPanelTest, TheButtonsGoUnderTheTextsBelow620)
{
    ReportsSalesPrintPanel panel;
    grabToPng(&panel, QSize(620, 90), QStringLiteral("reports_sales_print_620"));
    EXPECT_TRUE(panel.buttonsBeside());
    auto *title = panel.findChild<QLabel *>(QStringLiteral("printTitle"));
    ASSERT_TRUE(title);
    // Beside: the buttons share the texts' row, at its right end.
    EXPECT_LT(panel.xButton()->geometry().top(), title->geometry().bottom() + 20);
    EXPECT_GT(panel.xButton()->geometry().left(), title->geometry().right());
    EXPECT_LT(panel.xButton()->geometry().right(), panel.zButton()->geometry().left());

    grabToPng(&panel, QSize(619, 140), QStringLiteral("reports_sales_print_619"));
    EXPECT_FALSE(panel.buttonsBeside());
    auto *text = panel.findChild<QLabel *>(QStringLiteral("printText"));
    EXPECT_GT(panel.xButton()->geometry().top(), text->geometry().bottom());
    // At the right: the Z button ends where the content does.
    EXPECT_NEAR(panel.zButton()->geometry().right(), panel.content()->width() - 1, 1);
    EXPECT_TRUE(panel.xButton()->isEnabled());
    EXPECT_TRUE(panel.zButton()->isEnabled());
}

TEST(ReportsSalesCategoryListTest, RowsCycleFiveColoursAndBarsFollowTheLargest)
{
    ReportsSalesCategoryList list(categoryRows(6));
    grabToPng(&list, QSize(700, 420), QStringLiteral("reports_sales_categories"));
    const auto rows = list.findChildren<QWidget *>(QStringLiteral("categoryRow"));
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(5)->property("rowColor").value<QColor>(), ReportColors::green());
    EXPECT_EQ(rows.at(4)->property("rowColor").value<QColor>(), ReportColors::darkGreen());
    const auto bars = list.findChildren<QWidget *>(QStringLiteral("categoryBar"));
    ASSERT_EQ(bars.size(), 6);
    EXPECT_DOUBLE_EQ(bars.at(0)->property("fill").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(bars.at(2)->property("fill").toDouble(), 0.7);
    EXPECT_EQ(list.findChildren<QWidget *>(QStringLiteral("categoryDivider")).size(), 5);
    const auto shares = list.findChildren<QLabel *>(QStringLiteral("categoryShare"));
    EXPECT_EQ(shares.at(1)->text(), QStringLiteral("%26.0"));
    const auto revenues = list.findChildren<QLabel *>(QStringLiteral("categoryRevenue"));
    EXPECT_EQ(revenues.at(1)->text(), QStringLiteral("850 TL"));

    // Nothing sold anywhere: every bar stays empty.
    QList<CategoryRevenue> zeros = categoryRows(2);
    for (CategoryRevenue &row : zeros)
        row.revenue = 0;
    list.setCategories(zeros);
    for (const QWidget *bar : list.findChildren<QWidget *>(QStringLiteral("categoryBar")))
        EXPECT_DOUBLE_EQ(bar->property("fill").toDouble(), 0.0);
}

// The tab over a real shop file at noon on 2 March 2026, in a window with the notification
// strip; receipts go to the printer at `routeReceiptsTo`.
class ReportsSalesTabTest : public ReportFiguresTest
{
protected:
    ReportsSalesTabTest() { host.resize(1100, 800); }

    // Twelve sales this month, 350.50 of them on credit, in two categories.
    void seedMonth()
    {
        addProduct(QStringLiteral("p1"), QStringLiteral("Simit"), QStringLiteral("Fırın"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Çay"), QStringLiteral("İçecek"));
        const QDateTime now = pinnedNow();
        for (int i = 0; i < 11; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            addSale(id, 100, 100, toIso8601String(now.addDays(-(i % 2)).addSecs(-600 * (i + 1))));
            addSaleLine(id, i % 2 ? QStringLiteral("p2") : QStringLiteral("p1"), 2, 100);
        }
        addSale(QStringLiteral("s11"), 400, 49.5, toIso8601String(now.addSecs(-600)));
        addSaleLine(QStringLiteral("s11"), QStringLiteral("p1"), 8, 400);
    }

    ReportsSalesTab *open(const DateRange &range = DateRange::thisMonth())
    {
        auto *tab = new ReportsSalesTab(box, range);
        host.setChild(tab);
        return tab;
    }

    static bool loaded(ReportsSalesTab *tab)
    {
        return waitUntil([tab] {
            return tab->summarySlot()->findChild<ReportsSalesMetrics *>()
                    && tab->chartSlot()->findChild<RevenueBarChart *>()
                    && tab->categorySlot()->current()
                    && tab->categorySlot()->current()->inherits("korvane::ReportsSalesCategoryList");
        }, 10000);
    }

    QStringList notices() const { return notificationTexts(host); }

    bool noticed(const QString &text) { return noticedOn(host, text); }

    void routeReceiptsTo(quint16 port) { routeReceiptsToPort(printers, port, clock->now()); }

    void noPrinterAnywhere()
    {
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_name = NULL, printer_ip = NULL"));
    }

    // The documents of the stored report jobs, oldest first.
    QList<Json> reportJobs()
    {
        QList<Json> documents;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT payload_json FROM print_jobs ORDER BY created_at, rowid")))
            documents.append(json::parse(row["payload_json"].get<QString>().toUtf8())->at("document"));
        return documents;
    }

    // Every stored job has reached its printer, so no send outlives the test.
    bool allDelivered(int jobs)
    {
        return waitUntil([&] {
            return gateway.rawQuery(QStringLiteral(
                           "SELECT COUNT(*) AS n FROM print_jobs WHERE state = 'delivered'"))
                           .at(0)["n"]
                           .get<qint64>()
                    == jobs;
        }, 20000);
    }

    Container box { { ownDatabase(),
                      sharedPreferencesProvider.overrideWithValue(
                              std::make_shared<InMemoryPreferences>()),
                      syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})) } };
    AppNotificationHost host;
    std::shared_ptr<DbGateway> shared = std::make_shared<DbGatewayImpl>(database);
    SqlitePrintingRepository printers { shared };
};

TEST_F(ReportsSalesTabTest, LoadingCardsThenTheMonthsFigures)
{
    seedMonth();
    ReportsSalesTab *tab = open();
    // The figures load on the reader's worker; the cards hold their places meanwhile.
    ASSERT_TRUE(tab->summarySlot()->current()->inherits("korvane::ReportLoadingCard"));
    EXPECT_EQ(tab->summarySlot()->current()->sizeHint().height(), 150);
    EXPECT_EQ(tab->chartSlot()->current()->sizeHint().height(), 260);
    EXPECT_EQ(tab->categorySlot()->current()->sizeHint().height(), 260);
    ASSERT_TRUE(tab->header());
    EXPECT_EQ(tab->header()->pill()->label(), QStringLiteral("Bu Ay"));
    EXPECT_TRUE(tab->header()->findChild<QLabel *>(QStringLiteral("reportTitle")));

    ASSERT_TRUE(loaded(tab));
    grabToPng(&host, QSize(1100, 1500), QStringLiteral("reports_sales_tab"));
    const auto cards = tab->summarySlot()->findChild<ReportsSalesMetrics *>()->cards();
    EXPECT_EQ(cards.at(0)->value(), QStringLiteral("1.500 TL"));
    EXPECT_EQ(caption(cards.at(0)), QStringLiteral("12 tamamlanan satış"));
    EXPECT_EQ(cards.at(2)->value(), QStringLiteral("1.149,50 TL"));
    EXPECT_EQ(caption(cards.at(2)), QStringLiteral("%76.6 tahsilat oranı"));
    EXPECT_EQ(cards.at(3)->value(), QStringLiteral("350,50 TL"));
    EXPECT_EQ(cards.at(3)->property("accent").value<QColor>(), AppColors::warning);
    const auto names = tab->categorySlot()->findChildren<ReportElidedLabel *>(QStringLiteral("categoryName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(0)->fullText(), QStringLiteral("Fırın"));
}

TEST_F(ReportsSalesTabTest, AnEmptyDayShowsBothEmptyStatesAndZeroFigures)
{
    ReportsSalesTab *tab = open(DateRange::today());
    ASSERT_TRUE(waitUntil([&] {
        return tab->summarySlot()->findChild<ReportsSalesMetrics *>()
                && tab->chartSlot()->current()
                && tab->chartSlot()->current()->inherits("korvane::ReportEmptyState")
                && tab->categorySlot()->current()
                && tab->categorySlot()->current()->inherits("korvane::ReportEmptyState");
    }, 10000));
    grabToPng(&host, QSize(1100, 1000), QStringLiteral("reports_sales_tab_empty"));
    const auto titles = tab->findChildren<QLabel *>(QStringLiteral("reportEmptyTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.at(0)->text(), QStringLiteral("Satış hareketi yok"));
    EXPECT_EQ(titles.at(1)->text(), QStringLiteral("Kategori verisi yok"));
    const auto cards = tab->summarySlot()->findChild<ReportsSalesMetrics *>()->cards();
    EXPECT_EQ(caption(cards.at(2)), QStringLiteral("%0.0 tahsilat oranı"));
    EXPECT_EQ(cards.at(3)->property("accent").value<QColor>(), ReportColors::green());
    EXPECT_EQ(tab->header()->pill()->label(), QStringLiteral("Bugün"));
}

TEST_F(ReportsSalesTabTest, EachFigureFailsAloneAndItsRetryReloadsOnlyIt)
{
    seedMonth();
    gateway.execute(QStringLiteral("ALTER TABLE sales RENAME TO sales_away"));
    ReportsSalesTab *tab = open();
    const auto failed = [](ReportSlot *slot) {
        auto *card = qobject_cast<ReportErrorCard *>(slot->current());
        return card ? card->message() : QString();
    };
    ASSERT_TRUE(waitUntil([&] {
        return !failed(tab->summarySlot()).isEmpty() && !failed(tab->chartSlot()).isEmpty()
                && !failed(tab->categorySlot()).isEmpty();
    }, 10000));
    grabToPng(&host, QSize(1100, 900), QStringLiteral("reports_sales_tab_error"));
    EXPECT_EQ(failed(tab->summarySlot()), QStringLiteral("Satış özeti yüklenemedi."));
    EXPECT_EQ(failed(tab->chartSlot()), QStringLiteral("Günlük satış grafiği yüklenemedi."));
    EXPECT_EQ(failed(tab->categorySlot()), QStringLiteral("Kategori dağılımı yüklenemedi."));
    // A press now has no figures to print.
    tab->printPanel()->xButton()->click();
    EXPECT_TRUE(noticed(QStringLiteral("Rapor verileri henüz hazır değil.")));

    gateway.execute(QStringLiteral("ALTER TABLE sales_away RENAME TO sales"));
    QWidget *chartError = tab->chartSlot()->current();
    QTest::mouseClick(tab->summarySlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->summarySlot()->findChild<ReportsSalesMetrics *>(); },
                          10000));
    processEvents();
    EXPECT_EQ(tab->chartSlot()->current(), chartError);
    EXPECT_FALSE(failed(tab->categorySlot()).isEmpty());
}

TEST_F(ReportsSalesTabTest, PrintMessagesFollowTheFiguresAndThePrinter)
{
    seedMonth();
    ReportsSalesTab *tab = open();
    // Still loading for the first time.
    tab->printPanel()->zButton()->click();
    EXPECT_TRUE(noticed(QStringLiteral("Rapor verileri henüz hazır değil.")));
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);

    ASSERT_TRUE(loaded(tab));
    noPrinterAnywhere();
    tab->printPanel()->xButton()->click();
    EXPECT_TRUE(noticed(QStringLiteral("Önce Ayarlar bölümünden bir yazıcı tanımlayın.")));
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);

    routeReceiptsTo(9);
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_jobs BEFORE INSERT ON print_jobs "
                                   "BEGIN SELECT RAISE(ABORT, 'kuyruk dolu'); END"));
    tab->printPanel()->xButton()->click();
    EXPECT_TRUE(waitUntil([&] {
        for (const QString &text : notices())
            if (text.startsWith(QStringLiteral("Yazdırma işlemi başlatılamadı: "))
                && text.contains(u"kuyruk dolu"))
                return true;
        return false;
    }, 10000)) << notices().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);
}

TEST_F(ReportsSalesTabTest, XReachesThePrinterAndASecondZQueuesASecondJob)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    routeReceiptsTo(sink.port());
    seedMonth();
    ReportsSalesTab *tab = open();
    ASSERT_TRUE(loaded(tab));

    tab->printPanel()->xButton()->click();
    ASSERT_TRUE(noticed(QStringLiteral("X raporu yazdırma sırasına eklendi.")));
    const QByteArray bytes = sink.nextJob(20000);
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("job.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString text = PrinterSinkProcess::decode(
            file.fileName(), QDir(screenshotDir()).filePath(QStringLiteral("reports_sales_x_print.png")));
    EXPECT_TRUE(text.contains(QStringLiteral("X RAPORU"))) << text.toStdString();
    // The receipt's code page may turn the separator dot into spaces.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("12 sat[ıi][şs]\\W+Bor[çc] 350\\.50"))))
            << text.toStdString();

    tab->printPanel()->zButton()->click();
    ASSERT_TRUE(noticed(QStringLiteral("Z raporu yazdırma sırasına eklendi.")));
    tab->printPanel()->zButton()->click();
    ASSERT_TRUE(waitUntil([&] { return reportJobs().size() == 3; }, 10000));
    const QList<Json> jobs = reportJobs();
    EXPECT_EQ(jobs.at(0)["number"].get<QString>(), QStringLiteral("X RAPORU"));
    EXPECT_EQ(jobs.at(1)["number"].get<QString>(), QStringLiteral("Z RAPORU"));
    EXPECT_EQ(jobs.at(2)["number"].get<QString>(), QStringLiteral("Z RAPORU"));
    EXPECT_EQ(jobs.at(2)["notes"].get<QString>(), QStringLiteral("12 satış · Borç 350.50"));
    EXPECT_EQ(jobs.at(2)["payment"].get<QString>(), QStringLiteral("Bu Ay"));
    EXPECT_TRUE(allDelivered(3));
}

// The tab's breakdown holds the month's orders too; the till's X report lists its sales alone,
// each category with the sales that hold it.
TEST_F(ReportsSalesTabTest, TheXReportListsTheSalesByCategoryWithoutTheOrders)
{
    routeReceiptsTo(9);
    seedMonth();
    addOrder(
            QStringLiteral("o1"), QStringLiteral("preparing"), 300.0, toIso8601String(pinnedNow()));
    addOrderLine(QStringLiteral("o1"), QStringLiteral("p1"), 10, 30);
    ReportsSalesTab *tab = open();
    ASSERT_TRUE(loaded(tab));
    const auto shown = box.read(categoryRevenueProvider(DateRange::thisMonth()))->state().value();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_DOUBLE_EQ(shown.front().revenue, 1300.0); // Fırın, with the order

    tab->printPanel()->xButton()->click();
    ASSERT_TRUE(noticed(QStringLiteral("X raporu yazdırma sırasına eklendi.")));
    const Rows jobs = gateway.rawQuery(QStringLiteral("SELECT payload_json FROM print_jobs"));
    ASSERT_EQ(jobs.size(), 1u);
    const Json items = json::parse(jobs[0]["payload_json"].get<QString>().toUtf8())->at("items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["name"], "Fırın");
    EXPECT_DOUBLE_EQ(items[0]["total"].get<double>(), 1000.0);
    EXPECT_DOUBLE_EQ(items[0]["quantity"].get<double>(), 7.0);
    EXPECT_EQ(items[1]["name"], "İçecek");
    EXPECT_DOUBLE_EQ(items[1]["quantity"].get<double>(), 5.0);
}

TEST_F(ReportsSalesTabTest, ACustomRangeOfThisMonthNamesItselfButPrintsTheSharedFigures)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    routeReceiptsTo(sink.port());
    seedMonth();
    ReportsSalesTab *tab = open();
    ASSERT_TRUE(loaded(tab));
    const DateRange month = DateRange::thisMonth();
    tab->setRange(DateRange::custom(month.start, month.end));
    EXPECT_EQ(tab->header()->pill()->label(), QStringLiteral("Özel Aralık"));
    EXPECT_TRUE(tab->header()->findChildren<QLabel *>().size() > 0);
    ASSERT_TRUE(loaded(tab));
    tab->printPanel()->xButton()->click();
    ASSERT_TRUE(waitUntil([&] { return reportJobs().size() == 1; }, 10000));
    EXPECT_EQ(reportJobs().at(0)["payment"].get<QString>(), QStringLiteral("Bu Ay"));
    EXPECT_TRUE(allDelivered(1));
}

TEST_F(ReportsSalesTabTest, PrintPanelOfTheTabAt620And619)
{
    ReportsSalesTab *tab = open(DateRange::today());
    // 24 a side from 720 wide, 12 below.
    for (const int width : { 644, 643 }) {
        grabToPng(&host, QSize(width, 700), QStringLiteral("reports_sales_tab_print_%1").arg(width));
        EXPECT_EQ(tab->printPanel()->buttonsBeside(), tab->printPanel()->width() >= 620)
                << tab->printPanel()->width();
    }
}

} // namespace
} // namespace korvane::test
