#include "presentation/pages/customers/customers_page.h"

#include "infrastructure/repositories/customers/customer_fixture.h"
#include "platform/async/timer_source.h"
#include "presentation/pages/customers/customer_card.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The customers tab over a real legacy database, in a window with the notification strip, with
// timers the test moves by hand.
class CustomersPageTest : public CustomerStoreTest
{
protected:
    void TearDown() override
    {
        window.reset();
        processEvents();
        box.reset();
        CustomerStoreTest::TearDown();
    }

    void makeContainer(std::vector<ProviderOverride> more = {})
    {
        std::vector<ProviderOverride> overrides {
            ownDatabase(),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
        };
        for (ProviderOverride &o : more)
            overrides.push_back(std::move(o));
        box = std::make_unique<Container>(std::move(overrides));
    }

    CustomersPage *mount(QSize size = QSize(1366, 768), std::vector<ProviderOverride> more = {})
    {
        window.reset();
        if (!box)
            makeContainer(std::move(more));
        page = new CustomersPage(*box, timers);
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        waitUntil([&] { return !box->read(customersControllerProvider)->state().isLoading(); });
        processEvents();
        return page;
    }

    void addDebtor(const char *id, const char *name, double amount, const QString &at)
    {
        addCustomer({ id, name });
        debt(QStringLiteral("d-") + QLatin1String(id), QString::fromUtf8(id), amount, at);
    }

    void addInstallment(const QString &id, const QString &customerId, int no, const QString &due)
    {
        Json row = Json::object();
        row["id"] = id;
        row["plan_id"] = "plan-1";
        row["customer_id"] = customerId;
        row["installment_no"] = no;
        row["amount"] = 100.0;
        row["paid_amount"] = 25.0;
        row["due_date"] = due;
        row["created_at"] = at(1);
        row["updated_at"] = at(1);
        gateway.insert(QStringLiteral("customer_installments"), row);
    }

    template<class T>
    T *child(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    QList<CustomerCard *> cards() const { return window->findChildren<CustomerCard *>(); }

    BottomSheet *openSheet() const
    {
        BottomSheet *sheet = nullptr;
        waitUntil([&] {
            sheet = nullptr;
            for (BottomSheet *s : window->findChildren<BottomSheet *>())
                if (!s->isFinishing())
                    sheet = s;
            return sheet && sheet->progress() >= 1.0;
        });
        return sheet;
    }

    // Closing runs its animation; the sheet deletes itself later.
    bool sheetClosed() const
    {
        return waitUntil([&] {
            for (BottomSheet *s : window->findChildren<BottomSheet *>())
                if (!s->isFinishing())
                    return false;
            return true;
        });
    }

    ManualTimerSource timers;
    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
    CustomersPage *page = nullptr;
};

TEST(CustomerCardRulesTest, StateAmountAndDebtDateLine)
{
    const QDateTime oldest(QDate(2024, 3, 3), QTime(9, 0));
    const QDateTime latest(QDate(2024, 5, 9), QTime(9, 0));
    struct Case
    {
        double balance;
        bool dated;
        CustomerSortOption sort;
        CustomerBalanceState state;
        const char *amount;
        const char *line;
    };
    const Case cases[] = {
        { -0.009, true, CustomerSortOption::nameAsc, CustomerBalanceState::clear, "₺0.01", "" },
        { -0.01, false, CustomerSortOption::nameAsc, CustomerBalanceState::debt, "₺0.01", "" },
        { 0.01, true, CustomerSortOption::nameAsc, CustomerBalanceState::credit, "₺0.01", "" },
        { -1250.5, true, CustomerSortOption::nameAsc, CustomerBalanceState::debt, "₺1250.50",
          "Borç: 03.03.2024" },
        { -1250.5, true, CustomerSortOption::newestDebt, CustomerBalanceState::debt, "₺1250.50",
          "Son borç: 09.05.2024" },
        { 1234.5, true, CustomerSortOption::newestDebt, CustomerBalanceState::credit, "₺1234.50",
          "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance);
        CustomerEntity customer;
        customer.balance = c.balance;
        if (c.dated) {
            customer.oldestDebtDate = oldest;
            customer.latestDebtDate = latest;
        }
        EXPECT_EQ(customerBalanceState(c.balance), c.state);
        EXPECT_EQ(customerMoneyText(c.balance), QString::fromUtf8(c.amount));
        EXPECT_EQ(customerDebtDateLine(customer, c.sort).value_or(QString()),
                  QString::fromUtf8(c.line));
    }
    CustomerEntity onlyLatest;
    onlyLatest.balance = -5;
    onlyLatest.latestDebtDate = latest;
    EXPECT_EQ(customerDebtDateLine(onlyLatest, CustomerSortOption::nameAsc).value_or(QString()),
              QStringLiteral("Borç: 09.05.2024"));
    EXPECT_EQ(customerInitial(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(customerInitial(QStringLiteral(" ismail")), QStringLiteral("I"));
}

TEST_F(CustomersPageTest, BannerAndInstallmentChipFollowTheCounts)
{
    struct Case
    {
        qint64 overdue;
        qint64 today;
        const char *chip;
    };
    const Case cases[] = { { 0, 0, "" },
                           { 0, 2, "2 Bugün Vadeli Taksit" },
                           { 3, 2, "3 Vadesi Geçmiş Taksit" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chip);
        QMap<QString, qint64> counts { { QStringLiteral("overdue"), c.overdue },
                                       { QStringLiteral("today"), c.today } };
        window.reset();
        box.reset();
        mount(QSize(1366, 768),
              { dueInstallmentsSummaryProvider.overrideWithValue(
                        std::make_shared<DueSummaryValue>(DueSummaryValue::data(counts))),
                customerBalanceSummaryProvider.overrideWithValue(
                        std::make_shared<BalanceSummaryValue>(BalanceSummaryValue::loading())) });
        auto *banner = child<QAbstractButton>(QStringLiteral("overdueBanner"));
        EXPECT_EQ(banner->isVisible(), c.overdue >= 1);
        if (c.overdue >= 1) {
            EXPECT_TRUE(child<QLabel>(QStringLiteral("overdueBannerText"))->text().startsWith(QStringLiteral("3 adet taksit vadesi gecikmiştir!")));
        }
        auto *chip = child<QPushButton>(QStringLiteral("chip:installments"));
        EXPECT_EQ(chip ? chip->text() : QString(), QString::fromUtf8(c.chip));
        // A summary still loading shows zero figures.
        EXPECT_EQ(child<QLabel>(QStringLiteral("summaryDebtCaption"))->text(),
                  QStringLiteral("0 borçlu"));
        EXPECT_EQ(child<QLabel>(QStringLiteral("summaryDebtValue"))->text(), QStringLiteral("₺0.00"));
        EXPECT_EQ(child<QLabel>(QStringLiteral("summaryCreditValue"))->text(),
                  QStringLiteral("₺0.00"));
    }
}

TEST_F(CustomersPageTest, CardsShowBalancesAndChipsNarrowTheList)
{
    addDebtor("c1", "ayşe", 1250.5, at(5));
    addCustomer({ "c2", "bora", "+49123456789" });
    mount();
    ASSERT_EQ(cards().size(), 2);
    auto *name = cards()[0]->findChild<QLabel *>(QStringLiteral("cardName"));
    EXPECT_EQ(name->text(), QStringLiteral("AYŞE"));
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(QStringLiteral("cardAmount"))->text(),
              QStringLiteral("₺1250.50"));
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(QStringLiteral("cardDebtDateText"))->text(),
              QStringLiteral("Borç: 01.01.2026"));
    EXPECT_EQ(cards()[1]->findChild<QLabel *>(QStringLiteral("cardPhoneText"))->text(),
              QStringLiteral("+49 123456789"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("summaryDebtCaption"))->text(), QStringLiteral("1 borçlu"));

    QSignalSpy opened(page, &CustomersPage::customerRequested);
    QTest::mouseClick(cards()[1], Qt::LeftButton);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("c2"));

    // A tap on the selected chip keeps its filter.
    for (int i = 0; i < 2; ++i) {
        child<QPushButton>(QStringLiteral("chip:debt"))->click();
        processEvents();
    }
    EXPECT_EQ(box->read(customerBalanceFilterProvider)->state(), CustomerBalanceFilter::debt);
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("chip:clearFilter")));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("filterButton"))->toolTip(),
              QStringLiteral("Filtre: Borçlu"));

    // No customer in credit: the empty state offers to clear the filter.
    child<QPushButton>(QStringLiteral("chip:credit"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return child<QScrollArea>(QStringLiteral("customerListEmpty"))->isVisible();
    }));
    auto *clear = child<QPushButton>(QStringLiteral("emptyClearFilter"));
    ASSERT_TRUE(clear->isVisible());
    clear->click();
    EXPECT_EQ(box->read(customerBalanceFilterProvider)->state(), CustomerBalanceFilter::all);
}

TEST_F(CustomersPageTest, AFailedListShowsItsErrorInPlaceOfTheList)
{
    gateway.execute(QStringLiteral("DROP TABLE customers"));
    mount();
    auto *error = child<QLabel>(QStringLiteral("customerListError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Müşteriler yüklenirken hata oluştu: ")));
    EXPECT_TRUE(error->text().contains(QStringLiteral("customers"))) << error->text().toStdString();
    // The totals that could not be read show zero.
    EXPECT_EQ(child<QLabel>(QStringLiteral("summaryDebtValue"))->text(), QStringLiteral("₺0.00"));
}

TEST_F(CustomersPageTest, EmptyListWithoutFilterShowsOnlyTheText)
{
    mount();
    ASSERT_TRUE(child<QScrollArea>(QStringLiteral("customerListEmpty"))->isVisible());
    EXPECT_TRUE(child<QLabel>(QStringLiteral("emptyText"))->isVisible());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("emptyClearFilter"))->isVisible());
}

TEST_F(CustomersPageTest, SortSheetAppliesOnlyItsButtons)
{
    addCustomer({ "c1", "ayşe" });
    makeContainer();
    box->read(customerSortOptionProvider)->setState(CustomerSortOption::highestDebt);
    mount();
    const auto sortNow = [&] { return box->read(customerSortOptionProvider)->state(); };

    // "Kapat", then dragging the handle away below the sheet's lowest height: no result.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        child<QToolButton>(QStringLiteral("sortButton"))->click();
        BottomSheet *sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_NEAR(sheet->heightFraction(), 0.58, 1e-9);
        sheet->findChild<QRadioButton *>(QStringLiteral("choice:İsim (Z - A)"))->click();
        if (way == 0) {
            sheet->findChild<QToolButton *>(QStringLiteral("sheetClose"))->click();
        } else {
            QWidget *panel = sheet->panel();
            QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 10));
            QTest::mouseMove(panel, QPoint(panel->width() / 2, 10 + int(sheet->height() * 0.25)));
            QTest::mouseRelease(panel, Qt::LeftButton, {},
                                QPoint(panel->width() / 2, 10 + int(sheet->height() * 0.25)));
        }
        ASSERT_TRUE(sheetClosed());
        EXPECT_EQ(sortNow(), CustomerSortOption::highestDebt);
    }

    // A drag that stays above the lowest height keeps the sheet; "Varsayılan" then resets.
    child<QToolButton>(QStringLiteral("sortButton"))->click();
    BottomSheet *sheet = openSheet();
    QWidget *panel = sheet->panel();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 10));
    QTest::mouseMove(panel, QPoint(panel->width() / 2, 10 - int(sheet->height() * 0.5)));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 10));
    EXPECT_NEAR(sheet->heightFraction(), 0.85, 1e-9) << "held at the highest height";
    sheet->findChild<QRadioButton *>(QStringLiteral("choice:İsim (Z - A)"))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("sheetReset"))->click();
    ASSERT_TRUE(waitUntil([&] { return sortNow() == CustomerSortOption::nameAsc; }));
}

TEST_F(CustomersPageTest, FilterSheetAppliesThePendingChoice)
{
    addCustomer({ "c1", "ayşe" });
    mount();
    child<QToolButton>(QStringLiteral("filterButton"))->click();
    BottomSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->heightFraction(), 0.52, 1e-9);
    sheet->findChild<QRadioButton *>(QStringLiteral("choice:Alacaklı Müşteriler"))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("sheetApply"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return box->read(customerBalanceFilterProvider)->state() == CustomerBalanceFilter::credit;
    }));
}

TEST_F(CustomersPageTest, DueInstallmentsSheetOpensTheCustomer)
{
    addDebtor("c1", "ayşe", 300, at(1));
    // The fixture's day is 10 March 2026.
    addInstallment(QStringLiteral("i1"), QStringLiteral("c1"), 1, QStringLiteral("2026-03-01"));
    addInstallment(QStringLiteral("i2"), QStringLiteral("c1"), 2, QStringLiteral("2026-03-10"));
    addInstallment(QStringLiteral("i3"), QStringLiteral("c1"), 3, QStringLiteral("2026-03-12"));
    mount();
    auto *banner = child<QAbstractButton>(QStringLiteral("overdueBanner"));
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("chip:installments"))->text(),
              QStringLiteral("1 Vadesi Geçmiş Taksit"));
    banner->click();
    BottomSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->heightFraction(), 0.65, 1e-9);
    const auto subtitle = [&](const char *id) {
        return sheet->findChild<QAbstractButton *>(QStringLiteral("dueEntry:") + QLatin1String(id))
                ->findChild<QLabel *>(QStringLiteral("dueSubtitle"))
                ->text();
    };
    EXPECT_EQ(subtitle("i1"), QStringLiteral("Gecikti! Kalan: ₺75.00"));
    EXPECT_EQ(subtitle("i2"), QStringLiteral("Bugün Son Gün! Kalan: ₺75.00"));
    EXPECT_EQ(subtitle("i3"), QStringLiteral("Kalan: ₺75.00"));
    EXPECT_EQ(sheet->findChild<QAbstractButton *>(QStringLiteral("dueEntry:i1"))
                      ->findChild<QLabel *>(QStringLiteral("dueTitle"))
                      ->text(),
              QStringLiteral("1. Taksit • 01.03.2026"));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("customers_due_sheet_1366"));

    QSignalSpy opened(page, &CustomersPage::customerRequested);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(QStringLiteral("dueEntry:i2")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_TRUE(sheetClosed());
}

TEST_F(CustomersPageTest, BreakpointsForTheAddButtonAndTheGrid)
{
    addCustomer({ "c1", "ayşe" });
    mount(QSize(899, 700));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("newCustomerFab"))->isVisible());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("newCustomerButton"))->isVisible());
    window->resize(900, 700);
    processEvents();
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("newCustomerFab"))->isVisible());
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("newCustomerButton"))->isVisible());

    // The list area is the window less the body's 16-pixel sides.
    auto *area = child<QWidget>(QStringLiteral("customerListArea"));
    for (const auto &[areaWidth, grid] : { std::pair { 719, false }, std::pair { 720, true } }) {
        SCOPED_TRACE(areaWidth);
        window->resize(areaWidth + 32, 700);
        processEvents();
        ASSERT_EQ(area->width(), areaWidth);
        EXPECT_EQ(page->isGrid(), grid);
        EXPECT_EQ(cards().at(0)->height() == CustomerCard::kGridHeight, grid);
    }
}

TEST_F(CustomersPageTest, ScrollingNearTheEndLoadsTheNextPage)
{
    for (int i = 0; i < 120; ++i) {
        const QByteArray id = "c" + QByteArray::number(1000 + i);
        addCustomer({ id.constData(), id.constData() });
    }
    mount(QSize(600, 700));
    ASSERT_EQ(cards().size(), 50);
    QScrollBar *bar = child<QScrollArea>(QStringLiteral("customerList"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 800);
    bar->setValue(bar->maximum() - 401);
    processEvents();
    EXPECT_EQ(box->read(customersControllerProvider)->state().value().size(), 50);
    bar->setValue(bar->maximum() - 400);
    ASSERT_TRUE(waitUntil([&] {
        return box->read(customersControllerProvider)->state().value().size() == 100;
    }));
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 100; }));
}

TEST_F(CustomersPageTest, SearchWaitsForAPauseAndClosingClearsAtOnce)
{
    mount();
    const auto query = [&] { return box->read(customerSearchQueryProvider)->state(); };
    QSignalSpy writes(box->read(customerSearchQueryProvider).get(), &StateNotifierBase::changed);
    page->frame()->searchToggle()->click();
    ASSERT_TRUE(page->frame()->isSearchOpen());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("customerSummary"))->isVisible());
    QTest::keyClicks(page->frame()->searchField(), QStringLiteral("ab"));
    timers.advanceMs(200);
    QTest::keyClick(page->frame()->searchField(), Qt::Key_C);
    timers.advanceMs(299);
    EXPECT_EQ(writes.count(), 0);
    timers.advanceMs(1);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(query(), QStringLiteral("abc"));

    page->frame()->searchField()->setText(QStringLiteral("   "));
    timers.advanceMs(300);
    EXPECT_EQ(query(), QString()) << "blanks search for nothing";

    QTest::keyClicks(page->frame()->searchField(), QStringLiteral("x"));
    page->frame()->searchToggle()->click();
    EXPECT_EQ(query(), QString());
    EXPECT_EQ(page->frame()->searchField()->text(), QString());
    EXPECT_EQ(timers.pendingCount(), 0) << "the pending search was dropped";
    processEvents();
    EXPECT_TRUE(child<QWidget>(QStringLiteral("customerSummary"))->isVisible());
}

TEST_F(CustomersPageTest, SettingsOpenOnlyForWhoMaySeeThem)
{
    const auto signedIn = [](UserRole role) {
        return std::make_shared<std::optional<AuthUser>>(AuthUser(AuthUser::Fields {
                .id = QStringLiteral("u1"), .name = QStringLiteral("Ayşe"), .role = role }));
    };
    for (const auto &[role, allowed] :
         { std::pair { UserRole::cashier, false }, std::pair { UserRole::owner, true } }) {
        SCOPED_TRACE(allowed);
        window.reset();
        box.reset();
        mount(QSize(1366, 768), { currentUserProvider.overrideWithValue(signedIn(role)) });
        QSignalSpy asked(page, &CustomersPage::settingsRequested);
        page->frame()->settingsButton()->click();
        processEvents();
        EXPECT_EQ(asked.count(), allowed ? 1 : 0);
        EXPECT_EQ(window->findChild<HostOverlay *>() != nullptr, !allowed) << "the denial dialog";
    }
}

TEST_F(CustomersPageTest, Screenshots)
{
    addDebtor("c1", "ayşe yılmaz", 1250.5, at(5));
    addCustomer({ "c2", "bora kaya", "05321234567" });
    addCustomer({ "c3", "ismail öztürk" });
    collection(QStringLiteral("k3"), QStringLiteral("c3"), 80, at(7));
    addInstallment(QStringLiteral("i1"), QStringLiteral("c1"), 1, QStringLiteral("2026-03-01"));
    const std::pair<QSize, const char *> sizes[] = { { QSize(1366, 768), "customers_1366" },
                                                    { QSize(899, 700), "customers_899" },
                                                    { QSize(719, 700), "customers_719" },
                                                    { QSize(480, 800), "customers_480" } };
    for (const auto &[size, name] : sizes) {
        mount(size);
        ASSERT_EQ(window->size(), size) << "nothing holds the window wider";
        grabToPng(window.get(), size, QString::fromLatin1(name));
    }
    child<QToolButton>(QStringLiteral("sortButton"))->click();
    ASSERT_NE(openSheet(), nullptr);
    grabToPng(window.get(), QSize(480, 800), QStringLiteral("customers_sort_sheet_480"));
}

} // namespace
} // namespace korvane::test
