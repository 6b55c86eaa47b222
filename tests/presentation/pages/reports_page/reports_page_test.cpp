#include "presentation/pages/reports/reports_page.h"

#include "domain/services/detached_task.h"
#include "presentation/pages/eod_screen/end_of_day_screen_fixture.h"

#include "platform/async/completer.h"
#include "presentation/pages/reports/analytics_tab.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/date_range_picker.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/auth/auth_providers.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Holds every share until released, so an export stays running as long as a test needs.
class HeldFileSharer final : public FileSharer
{
public:
    explicit HeldFileSharer(std::shared_ptr<RecordingFileSharer> recorder)
        : m_recorder(std::move(recorder))
    { }

    QCoro::Task<ShareResult> shareFile(QString path, QString name, QString subject) override
    {
        co_await m_release.future();
        co_return co_await m_recorder->shareFile(path, name, subject);
    }
    QCoro::Task<ShareResult> shareText(QString text, QString subject) override
    {
        co_await m_release.future();
        co_return co_await m_recorder->shareText(text, subject);
    }
    void release() { m_release.complete(); }

private:
    std::shared_ptr<RecordingFileSharer> m_recorder;
    Completer<> m_release;
};

class ReportsPageTest : public EndOfDayScreenTest
{
protected:
    ReportsPage *openReports(int width = 1440)
    {
        auto *page = new ReportsPage(box);
        host.setChild(page);
        host.resize(width, 900);
        host.show();
        return page;
    }

    static QStringList entries(QMenu *menu)
    {
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return titles;
    }

    static QAction *entry(QMenu *menu, const QString &value)
    {
        for (QAction *action : menu->actions())
            if (action->data().toString() == value)
                return action;
        return nullptr;
    }

    static QStringList checkedChips(ReportsPage *page)
    {
        QStringList texts;
        for (KorvaneChip *chip : page->presetChips())
            if (chip->isChecked())
                texts << chip->text();
        return texts;
    }

    // Runs `value` from a freshly opened export menu, as a click on its row.
    static void chooseExport(ReportsPage *page, const QString &value)
    {
        QMenu *menu = page->openExportMenu();
        ASSERT_NE(menu, nullptr);
        QAction *action = entry(menu, value);
        ASSERT_NE(action, nullptr) << value.toStdString();
        auto *row = static_cast<QWidgetAction *>(action)->defaultWidget();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
};

TEST_F(ReportsPageTest, RangeDescriptionNamesTodayOrTheFirstAndLastDay)
{
    // The clock stands on Monday 13 May 2024.
    const struct
    {
        DateRange range;
        const char *text;
    } cases[] = {
        { DateRange::today(), "Bugünün" },
        { DateRange::thisWeek(), "13 May – 19 May" },
        { DateRange::thisMonth(), "1 May – 31 May" },
        { DateRange::last3Months(), "1 Şub – 13 May" },
        { DateRange::custom(QDateTime(QDate(2023, 12, 28), QTime()),
                            QDateTime(QDate(2024, 1, 2), QTime())),
          "28 Ara – 2 Oca" },
        // A custom single day is not "today", even when it is today's date.
        { DateRange::custom(QDateTime(kDay, QTime()), QDateTime(kDay, QTime())),
          "13 May – 13 May" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportsPage::rangeDescription(c.range), QString::fromUtf8(c.text)) << c.text;

    ReportsPage *page = openReports();
    grabToPng(&host, QSize(1440, 900), QStringLiteral("reports_page_sales_1440"));
    EXPECT_EQ(page->subtitle()->text(), QStringLiteral("1 May – 31 May işletme görünümü"));
    QTest::mouseClick(page->presetChips().at(0), Qt::LeftButton);
    EXPECT_EQ(page->subtitle()->text(), QStringLiteral("Bugünün işletme görünümü"));
}

TEST_F(ReportsPageTest, PresetChipsFollowThePresetNotTheDays)
{
    ReportsPage *page = openReports();
    EXPECT_EQ(checkedChips(page), QStringList { QStringLiteral("Bu Ay") });
    EXPECT_FALSE(page->customRangeButton()->property("active").toBool());
    auto controller = box.read(reportControllerProvider);

    // A chip hands its period to the tabs built so far and to the controller.
    page->setCurrentTab(3);
    auto *analytics = qobject_cast<AnalyticsTab *>(page->tabBody(3));
    ASSERT_NE(analytics, nullptr);
    QTest::mouseClick(page->presetChips().at(1), Qt::LeftButton);
    EXPECT_EQ(checkedChips(page), QStringList { QStringLiteral("Bu Hafta") });
    EXPECT_EQ(page->range(), DateRange::thisWeek());
    EXPECT_EQ(analytics->range(), DateRange::thisWeek());
    ASSERT_TRUE(waitUntil([&] { return controller->range() == DateRange::thisWeek(); }, 10000));

    // The picker offers two years back to today and names its buttons for the reports.
    OverlayDialog *dialog = page->pickCustomRange();
    auto *picker = qobject_cast<DateRangePicker *>(dialog->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2022, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), kDay);
    EXPECT_EQ(picker->range(), (DateRangePicker::Range { kDay, kDay.addDays(6) }));
    EXPECT_EQ(picker->acceptButton()->text(), QStringLiteral("Uygula"));
    QPushButton *cancel = nullptr;
    for (QPushButton *button : picker->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Vazgeç"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ReportsPageTest::shows(picker, QStringLiteral("RAPOR DÖNEMİNİ SEÇİN")));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(page->range().preset, DateRangePreset::thisWeek);

    // A custom range over this month's days: the same figures, yet no chip and a green button.
    dialog = page->pickCustomRange();
    picker = qobject_cast<DateRangePicker *>(dialog->content());
    ASSERT_NE(picker, nullptr);
    picker->tap(QDate(2024, 5, 1));
    picker->tap(QDate(2024, 5, 31));
    QTest::mouseClick(picker->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(page->range(), DateRange::thisMonth());
    EXPECT_EQ(page->range().preset, DateRangePreset::custom);
    EXPECT_TRUE(checkedChips(page).isEmpty());
    EXPECT_TRUE(page->customRangeButton()->property("active").toBool());
    EXPECT_EQ(page->subtitle()->text(), QStringLiteral("1 May – 31 May işletme görünümü"));
    EXPECT_EQ(analytics->range().preset, DateRangePreset::custom);
    // A tab first shown now starts with the custom period.
    page->setCurrentTab(0);
    QTest::mouseClick(page->presetChips().at(2), Qt::LeftButton);
    EXPECT_EQ(checkedChips(page), QStringList { QStringLiteral("Bu Ay") });
    EXPECT_FALSE(page->customRangeButton()->property("active").toBool());
}

TEST_F(ReportsPageTest, CloudExportsAreOfferedOnlyWithAnAccessToken)
{
    const QStringList sheets { QStringLiteral("Satış raporu"),
                               QStringLiteral("Stok raporu"),
                               QStringLiteral("Gün sonu raporu"),
                               QStringLiteral("KDV matrah raporu") };
    const struct
    {
        std::optional<QString> token;
        QStringList titles;
    } cases[] = {
        { std::nullopt, sheets },
        { QStringLiteral("erisim-anahtari"),
          sheets
                  + QStringList { QStringLiteral("—"),
                                  QStringLiteral("Bulut satış geçmişi"),
                                  QStringLiteral("Bulut ürün analizi"),
                                  QStringLiteral("Bulut alacak listesi") } },
    };
    ReportsPage *page = openReports();
    for (const auto &c : cases) {
        box.set(authProvider, std::make_shared<AuthState>(AuthState { c.token }));
        QMenu *menu = page->openExportMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(menu), c.titles) << c.token.value_or(QString()).toStdString();
        EXPECT_EQ(entry(menu, QStringLiteral("vat"))->text(), QStringLiteral("KDV matrah raporu"));
        grabToPng(menu, menu->sizeHint(),
                  c.token ? QStringLiteral("reports_export_menu_cloud")
                          : QStringLiteral("reports_export_menu"));
        menu->close();
    }
}

TEST_F(ReportsPageTest, AnExportLocksTheMenuUntilItIsShared)
{
    auto held = std::make_shared<HeldFileSharer>(sharer);
    box.set(fileSharerProvider, std::static_pointer_cast<FileSharer>(held));
    ReportsPage *page = openReports();
    QTest::mouseClick(page->presetChips().at(0), Qt::LeftButton);

    chooseExport(page, QStringLiteral("sales"));
    ASSERT_TRUE(waitUntil([&] { return page->isExporting(); }));
    EXPECT_FALSE(page->exportButton()->isVisible());
    EXPECT_TRUE(page->exportProgress()->isVisible());
    EXPECT_EQ(page->openExportMenu(), nullptr);
    // A second export asked for meanwhile is refused, not queued.
    runDetached(page->exportReport(QStringLiteral("stock")), QStringLiteral("test"));

    held->release();
    ASSERT_TRUE(waitUntil([&] { return !page->isExporting(); }, 10000));
    EXPECT_TRUE(page->exportButton()->isVisible());
    EXPECT_FALSE(page->exportProgress()->isVisible());
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares().at(0).subject, QStringLiteral("Bugün Satış Raporu"));
    EXPECT_TRUE(QFileInfo::exists(sharer->shares().at(0).path));
    EXPECT_TRUE(notices().isEmpty());
    QMenu *menu = page->openExportMenu();
    EXPECT_NE(menu, nullptr);
    menu->close();
}

TEST_F(ReportsPageTest, AFailedExportIsNoticedAndTheMenuUnlocks)
{
    sharer->failWith(QStringLiteral("Paylaşım hedefi yok"));
    ReportsPage *page = openReports();
    chooseExport(page, QStringLiteral("stock"));
    ASSERT_TRUE(noticed(QStringLiteral("Rapor oluşturulamadı: Paylaşım hedefi yok")));
    ASSERT_TRUE(waitUntil([&] { return !page->isExporting(); }, 10000));
    EXPECT_TRUE(page->exportButton()->isVisible());
    EXPECT_EQ(page->currentTab(), 0);

    // A screen closed while its export runs shows nothing when the export fails afterwards.
    sharer->failWith(QStringLiteral("Sonradan gelen hata"));
    auto held = std::make_shared<HeldFileSharer>(sharer);
    box.set(fileSharerProvider, std::static_pointer_cast<FileSharer>(held));
    page = openReports();
    chooseExport(page, QStringLiteral("vat"));
    ASSERT_TRUE(waitUntil([&] { return page->isExporting(); }));
    host.setChild(new QWidget());
    const qsizetype before = sharer->shares().size();
    held->release();
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == before + 1; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(notices().contains(QStringLiteral("Rapor oluşturulamadı: Sonradan gelen hata")));
}

TEST_F(ReportsPageTest, TheEndOfDayTabIsBuiltAtEachVisitAndDiscardedOnLeaving)
{
    ReportsPage *page = openReports();
    EXPECT_NE(page->tabBody(0), nullptr);
    for (int i = 1; i < ReportsPage::kTabCount; ++i)
        EXPECT_EQ(page->tabBody(i), nullptr) << i;

    QTest::mouseClick(page->tabButton(ReportsPage::kEndOfDayTab), Qt::LeftButton);
    QPointer<EndOfDayPage> first = qobject_cast<EndOfDayPage *>(page->tabBody(4));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(loaded(first));
    grabToPng(&host, QSize(1440, 900), QStringLiteral("reports_page_end_of_day"));
    EXPECT_TRUE(page->tabButton(4)->isChecked());

    QTest::mouseClick(page->tabButton(3), Qt::LeftButton);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(page->tabBody(4), nullptr);
    QPointer<QWidget> analytics = page->tabBody(3);
    ASSERT_NE(analytics, nullptr);

    QTest::mouseClick(page->tabButton(4), Qt::LeftButton);
    auto *second = qobject_cast<EndOfDayPage *>(page->tabBody(4));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    // The other tabs are kept.
    QTest::mouseClick(page->tabButton(3), Qt::LeftButton);
    EXPECT_EQ(page->tabBody(3), analytics.data());
    for (int i = 0; i < ReportsPage::kTabCount - 1; ++i) {
        QTest::mouseClick(page->tabButton(i), Qt::LeftButton);
        EXPECT_EQ(page->currentTab(), i);
        EXPECT_NE(page->tabBody(i), nullptr) << i;
    }
}

TEST_F(ReportsPageTest, BelowSevenHundredTwentyTheTopBarIsCompact)
{
    const struct
    {
        int width;
        bool compact;
        const char *receivables;
    } cases[] = { { 1440, false, "Alacaklar" },
                  { 720, false, "Alacaklar" },
                  { 719, true, "Alacak" } };
    for (const auto &c : cases) {
        ReportsPage *page = openReports(c.width);
        page->setCurrentTab(3);
        grabToPng(&host, QSize(c.width, 900), QStringLiteral("reports_page_%1").arg(c.width));
        EXPECT_EQ(page->isCompact(), c.compact) << c.width;
        EXPECT_EQ(page->subtitle()->isVisible(), !c.compact) << c.width;
        EXPECT_EQ(page->liveBadge()->isVisible(), !c.compact) << c.width;
        EXPECT_EQ(page->exportText()->isVisible(), !c.compact) << c.width;
        EXPECT_TRUE(page->exportButton()->isVisible());
        EXPECT_EQ(page->tabButton(2)->text(), QString::fromUtf8(c.receivables)) << c.width;
    }
}

TEST_F(ReportsPageTest, AtFullWidthTheScreenIsCentredAtMostFourteenFortyWide)
{
    ReportsPage *page = openReports(1800);
    grabToPng(&host, QSize(1800, 900), QStringLiteral("reports_page_1800"));
    auto *bar = page->findChild<QWidget *>(QStringLiteral("reportsTopBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), ReportsPage::kMaxWidth);
    EXPECT_EQ(bar->mapTo(page, QPoint(0, 0)).x(), (1800 - ReportsPage::kMaxWidth) / 2);
}

} // namespace
} // namespace korvane::test
