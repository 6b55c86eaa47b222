/*
 * Drives the whole program as a user would, from the home dashboard through the orders and every
 * report tab to an exported workbook and a printed X report. The fixture adds seeded orders to the
 * shared order test base, with helpers that wait for pages to appear, for tabs to finish loading
 * and for texts to show. In the owner's test one counter sale is the thread: it must turn up in
 * the home takings, in the workbook and on the X report. Data is seeded before the program opens,
 * and receipts are routed to the sink before that sale is paid. A second test checks that a
 * cashier is refused the reports.
 */
#include "presentation/pages/orders_e2e/orders_e2e_fixture.h"

#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/pages/home/home_cards.h"
#include "presentation/pages/home/home_feed.h"
#include "presentation/pages/home/home_metrics.h"
#include "presentation/pages/home/home_page.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "presentation/pages/reports/end_of_day_page.h"
#include "presentation/pages/reports/report_components.h"
#include "presentation/pages/reports/reports_page.h"
#include "presentation/pages/reports/reports_sales_tab.h"
#include "presentation/widgets/date_range_picker.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/reports/report_providers.h"
#include "support/receipt_print_support.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The owner's screens as the program shows them, over a shop that sold at the counter today and
// holds orders in every stage: home, the orders it leads to, and the reports with every tab.
class ReportsE2e : public OrdersE2eTest
{
protected:
    // Orders of today in each stage the home pipeline counts (two in preparation).
    void seedOrders()
    {
        // The creation minutes rise with the list, so ord-ready at 08:30 is the newest order. The
        // feed check depends on this when it expects that order in the first row.
        const struct
        {
            const char *id;
            const char *status;
            int minute;
        } orders[] = {
            { "ord-new", "created", 0 },
            { "ord-prep-1", "preparing", 10 },
            { "ord-prep-2", "preparing", 20 },
            { "ord-ready", "ready", 30 },
        };
        int number = 1;
        for (const auto &o : orders) {
            OrderEntity order;
            order.id = QString::fromLatin1(o.id);
            // The number is padded to six digits, so the first order is SP-000001 and the last
            // SP-000004.
            order.orderNumber = QStringLiteral("SP-%1").arg(number++, 6, 10, QLatin1Char('0'));
            order.customerId = QStringLiteral("C-100");
            order.customerName = QStringLiteral("Ayşe Yılmaz");
            order.status = QString::fromLatin1(o.status);
            order.createdAt = QDateTime(QDate(2026, 12, 15), QTime(8, o.minute));
            // Each order holds one line of 2 x 10.0. The orders do not become rows of the sales
            // table, which is why the owner's test can still expect a single sale there.
            Json line = Json::object();
            line["product_id"] = "77";
            line["product_name"] = "Ekmek";
            line["quantity"] = 2;
            line["unit_price"] = 10.0;
            order.items = { line };
            orderStore().create(order);
        }
    }

    template<class T>
    T *visible()
    {
        // Searches the widget tree again on every poll and starts from null each time, so a
        // pointer from an earlier round is never returned after its widget was hidden or deleted.
        // With several matches the last one visited wins. After ten seconds without a match the
        // result is null, which callers assert on.
        T *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (T *w : program->findChildren<T *>())
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, 10000);
        return found;
    }

    HomePage *goHome()
    {
        // Goes through the router instead of clicking, so it works from any screen. The page can
        // be visible before its dashboard view is, hence the second wait. EXPECT is used because
        // googletest's fatal assertions need a function returning void; the caller asserts on the
        // returned pointer.
        box->read(routerProvider)->go(AppRoutes::home);
        HomePage *home = visible<HomePage>();
        EXPECT_TRUE(home);
        if (home) {
            EXPECT_TRUE(waitUntil([&] { return home->view() == HomePage::View::dashboard; }, 10000));
        }
        processEvents();
        return home;
    }

    QString location() { return box->read(routerProvider)->current().state.location; }

    // Waits until a tab's sections have all left their loading cards, none of them failed.
    static ::testing::AssertionResult settled(QWidget *tab)
    {
        // A null tab is reported as a failure, so callers can pass a lookup result directly.
        // Errors are looked for after the loading cards are gone, since a section may end in
        // either figures or an error card; the first error's own message becomes the failure text.
        if (!tab)
            return ::testing::AssertionFailure() << "no tab body";
        const bool done = waitUntil(
                [&] { return tab->findChildren<ReportLoadingCard *>().isEmpty(); }, 15000);
        if (!done)
            return ::testing::AssertionFailure() << "still loading";
        if (!tab->findChildren<ReportErrorCard *>().isEmpty())
            return ::testing::AssertionFailure()
                    << tab->findChildren<ReportErrorCard *>().at(0)->message().toStdString();
        return ::testing::AssertionSuccess();
    }

    static bool showsText(QWidget *root, const QString &text)
    {
        // The text has to match a label exactly, and hidden labels are passed over so that a
        // message already dismissed does not count.
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }
};

TEST_F(ReportsE2e, TheOwnerGoesFromTheHomeFiguresThroughEveryReportTab)
{
    seedShop();
    seedOrders();
    openProgram();
    SqlitePrintingRepository printers { std::make_shared<DbGatewayImpl>(database) };
    // This comes before the sale because paying already sends a receipt to the printer, and the
    // end of the test reads that job from the sink ahead of the X report.
    routeReceiptsToPort(printers, receiptSink.port(), clock->now());
    // Two loaves at the counter, 20 TL in cash: today's only sale.
    tapProduct(QStringLiteral("77"));
    tapProduct(QStringLiteral("77"));
    payCash(QStringLiteral("20"));
    // The id is read from the database so that this very sale can be looked for in the exported
    // workbook later.
    const Rows sales = gateway.rawQuery(QStringLiteral("SELECT id, total_amount FROM sales"));
    ASSERT_EQ(sales.size(), 1u);
    const QString saleId = json::text(sales.at(0), "id");
    // The recording sharer takes the place of the platform's one, so the export leaves a path and
    // a subject to inspect.
    auto sharer = std::make_shared<RecordingFileSharer>();
    box->set(fileSharerProvider, std::static_pointer_cast<FileSharer>(sharer));

    // Home: today's takings and the order stages.
    HomePage *home = goHome();
    ASSERT_TRUE(home);
    shoot(QStringLiteral("reports_e2e_home"));
    // The seeded orders are worth 4 x 20 = 80 TL and are not in this figure, which holds the
    // counter sale alone.
    EXPECT_EQ(home->metrics()->cards().at(1)->figure().value, QStringLiteral("₺20,00"));
    PipelineBadge *preparing = nullptr;
    for (PipelineBadge *badge : home->pipeline()->badges())
        if (badge->stage().label == QStringLiteral("Hazırlanıyor"))
            preparing = badge;
    ASSERT_TRUE(preparing);
    EXPECT_EQ(preparing->stage().count, 2);

    // Its badge leads to the orders tab filtered to that stage.
    QTest::mouseClick(preparing, Qt::LeftButton);
    OrdersPage *ordersPage = visible<OrdersPage>();
    ASSERT_TRUE(ordersPage);
    EXPECT_EQ(location(), QStringLiteral("/orders?status=preparing"));
    EXPECT_EQ(ordersPage->statusFilter(), QStringLiteral("preparing"));
    // ord-prep-1 and ord-prep-2 are the two in this stage. The cards arrive after the page, so
    // their number is waited for.
    ASSERT_TRUE(waitUntil([&] { return ordersPage->cards().size() == 2; }, 10000));

    // Back home, the newest order of the feed opens its detail screen, the QR button the panel.
    home = goHome();
    ASSERT_TRUE(home);
    ASSERT_FALSE(home->feed()->rows().isEmpty());
    QTest::mouseClick(home->feed()->rows().at(0), Qt::LeftButton);
    // Closing may either hide the page or delete it. The QPointer turns null in the second case,
    // so the wait below can accept both without touching a destroyed object. The scan panel is
    // handled the same way.
    QPointer<OrderDetailsPage> details = overlay<OrderDetailsPage>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->orderId(), QStringLiteral("ord-ready"));
    HostOverlay::containing(details)->reject();
    ASSERT_TRUE(waitUntil([&] { return !details || !details->isVisible(); }, 10000));
    home->scanButton()->click();
    QPointer<ScanToOpenDialog> scan = overlay<ScanToOpenDialog>();
    ASSERT_TRUE(scan);
    shoot(QStringLiteral("reports_e2e_scan_panel"));
    HostOverlay::containing(scan)->reject();
    ASSERT_TRUE(waitUntil([&] { return !scan || !scan->isVisible(); }, 10000));

    // "Kasa & Raporlar" opens the reports for the owner.
    ASSERT_TRUE(waitUntil([&] { return home->isVisible(); }));
    QTest::mouseClick(home->utilities()->tile(HomeUtility::reports), Qt::LeftButton);
    ReportsPage *reports = visible<ReportsPage>();
    ASSERT_TRUE(reports);
    EXPECT_EQ(location(), AppRoutes::reports);

    // Presets, then a custom range of the last three days.
    for (int chip = 0; chip < reports->presetChips().size(); ++chip) {
        // Every preset loads the first tab anew, and each load is allowed to settle before the
        // next chip is clicked, so a failure is reported against the preset that caused it.
        QTest::mouseClick(reports->presetChips().at(chip), Qt::LeftButton);
        EXPECT_TRUE(reports->presetChips().at(chip)->isChecked());
        EXPECT_TRUE(settled(reports->tabBody(0))) << "preset " << chip;
    }
    OverlayDialog *dialog = reports->pickCustomRange();
    auto *picker = qobject_cast<DateRangePicker *>(dialog->content());
    ASSERT_TRUE(picker);
    // The first tap sets the start and the second the end, both included: 13 to 15 December is
    // three days.
    picker->tap(QDate(2026, 12, 13));
    picker->tap(QDate(2026, 12, 15));
    QTest::mouseClick(picker->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(reports->range().preset, DateRangePreset::custom);
    EXPECT_EQ(reports->subtitle()->text(), QStringLiteral("13 Ara – 15 Ara işletme görünümü"));
    EXPECT_TRUE(settled(reports->tabBody(0)));

    // Every tab shows its figures; the fifth is the end-of-day screen.
    for (int tab = 1; tab < ReportsPage::kTabCount; ++tab) {
        // The loop starts at 1 because the first tab has just been checked under each range.
        QTest::mouseClick(reports->tabButton(tab), Qt::LeftButton);
        EXPECT_EQ(reports->currentTab(), tab);
        if (tab == ReportsPage::kEndOfDayTab) {
            // The body of this tab may be the page itself or a container around it, so both are
            // tried.
            auto *eod = qobject_cast<EndOfDayPage *>(reports->tabBody(tab));
            if (!eod)
                eod = reports->tabBody(tab)->findChild<EndOfDayPage *>();
            ASSERT_TRUE(eod);
            // The day's drawer can be counted once its figures have loaded.
            EXPECT_TRUE(waitUntil([&] { return eod->countedCashInput()->isVisible(); }, 15000));
        } else {
            EXPECT_TRUE(settled(reports->tabBody(tab))) << "tab " << tab;
        }
        shoot(QStringLiteral("reports_e2e_tab_%1").arg(tab));
    }

    // Today's sales report, exported and read back.
    QTest::mouseClick(reports->tabButton(0), Qt::LeftButton);
    // The custom range is still active from the steps above. The first preset puts the report back
    // on today, which the "Bugün" in the shared subject confirms.
    QTest::mouseClick(reports->presetChips().at(0), Qt::LeftButton);
    QMenu *menu = reports->openExportMenu();
    ASSERT_TRUE(menu);
    QAction *salesEntry = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Satış raporu"))
            salesEntry = action;
    ASSERT_TRUE(salesEntry);
    // The menu entry is a QWidgetAction with its own row widget, so the click goes to that widget,
    // as a user's would, and the action is not triggered directly.
    QWidget *row = static_cast<QWidgetAction *>(salesEntry)->defaultWidget();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Both conditions are needed: the file has been handed to the sharer, and the page has left
    // its exporting state.
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == 1 && !reports->isExporting(); },
                          15000));
    EXPECT_EQ(sharer->shares().at(0).subject, QStringLiteral("Bugün Satış Raporu"));
    const XlsxSheet sheet = readXlsxSheet(sharer->shares().at(0).path);
    // The sale id is searched for in the first column of every row, so headings or summary rows
    // above it do not matter.
    bool listed = false;
    for (int r = 0; r < sheet.rows.size(); ++r)
        listed = listed || sheet.texts(r).value(0) == saleId;
    EXPECT_TRUE(listed) << "the sale " << saleId.toStdString() << " is a row of the workbook";

    // "X Raporu" reaches the receipt printer.
    auto *salesTab = qobject_cast<ReportsSalesTab *>(reports->tabBody(0));
    ASSERT_TRUE(salesTab);
    ASSERT_TRUE(settled(salesTab));
    salesTab->printPanel()->xButton()->click();
    // The notice tells that the report was queued, not that it was printed, so the paper itself is
    // checked further down.
    ASSERT_TRUE(noticeShown(QStringLiteral("X raporu yazdırma sırasına eklendi.")));
    // The sink is read without the event loop, so the queue is first left to deliver both jobs;
    // the sale's receipt went to the same printer first.
    ASSERT_TRUE(waitUntil(
            [&] {
                return gateway.rawQuery(QStringLiteral("SELECT id FROM print_jobs WHERE state "
                                                       "<> 'delivered'"))
                        .empty();
            },
            20000));
    QString text;
    // Two jobs are expected, the sale's receipt and the X report. The loop stops as soon as the
    // heading is found, so text then holds the X report and not the receipt.
    for (int job = 0; job < 2 && !text.contains(QStringLiteral("X RAPORU")); ++job) {
        const QByteArray bytes = receiptSink.nextJob(10000);
        ASSERT_FALSE(bytes.isEmpty()) << "job " << job;
        // The folder is removed at the end of each round, so decoding has to happen inside the
        // loop. The file is closed first so that all bytes are on disk when the decoder opens it
        // by name.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("job.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        text = PrinterSinkProcess::decode(
                file.fileName(),
                QDir(screenshotDir()).filePath(QStringLiteral("reports_e2e_job_%1.png").arg(job)));
    }
    EXPECT_TRUE(text.contains(QStringLiteral("X RAPORU"))) << text.toStdString();
    // One sale is expected on the report. The pattern accepts the Turkish letters and their plain
    // forms, so both "1 satış" and "1 satis" match.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("1 sat[ıi][şs]"))))
            << text.toStdString();
}

TEST_F(ReportsE2e, ACashierWithoutTheReportsPermissionStaysHome)
{
    seedShop();
    openProgram(QSize(1366, 768), user(UserRole::cashier), false);
    HomePage *home = goHome();
    ASSERT_TRUE(home);
    QTest::mouseClick(home->utilities()->tile(HomeUtility::reports), Qt::LeftButton);
    // The refusal is waited for before the location is compared. Checked straight after the click,
    // the location could still be home just because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return showsText(program.get(), QStringLiteral("Yetki Hatası")); }));
    EXPECT_EQ(location(), AppRoutes::home);
    shoot(QStringLiteral("reports_e2e_cashier_denied"));
}

} // namespace
} // namespace korvane::test
