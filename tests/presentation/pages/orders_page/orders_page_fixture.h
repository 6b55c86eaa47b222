#pragma once

#include "providers/orders_controller/orders_controller_fixture.h"

#include "platform/async/timer_source.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "presentation/pages/orders/orders_list_parts.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/router_providers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace korvane::test {

// The orders tab over the real order store (customer c1 "Ayşe Kaya", product p1), in the
// notification host as the shell shows it, with a router whose location is under /orders, a
// manual clock (today is 2026-12-11) and manual timers for the search pause. Opening an order or
// the wizard is recorded, not shown.
class OrdersPageTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        OrdersControllerTest::SetUp();
        addCustomer(QStringLiteral("c1"), QStringLiteral("Ayşe Kaya"), QStringLiteral("05321112233"));
        addProduct(QStringLiteral("p1"));
        clock->set(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
        std::vector<Route> routes { { .path = QStringLiteral("/orders"),
                                      .name = QStringLiteral("orders"),
                                      .children = { { .path = QStringLiteral("detail/:id"),
                                                      .name = QStringLiteral("orderDetail") } } },
                                    { .path = QStringLiteral("/sales"), .name = QStringLiteral("sales") } };
        router = std::make_shared<Router>(std::move(routes), nullptr, QStringLiteral("/orders"));
        moreOverrides.push_back(routerProvider.overrideWithValue(router));
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        OrdersControllerTest::TearDown();
    }

    OrdersPage *open(QSize size = QSize(1366, 768), std::optional<QString> status = std::nullopt)
    {
        OrdersPage::Openers openers;
        openers.openOrder = [this](QWidget *, QString id) -> QCoro::Task<> {
            opened << id;
            co_return;
        };
        openers.createOrder = [this](QWidget *) -> QCoro::Task<> {
            ++wizardOpened;
            co_return;
        };
        page = new OrdersPage(box(), std::move(status), timers, openers);
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        processEvents();
        return page;
    }

    // A scanner's burst: the code's keys 8 ms apart on the manual clock, then Enter.
    void wedgeScan(const QString &code)
    {
        const auto send = [&](QKeyEvent &key) {
            clock->advanceMs(8);
            QApplication::sendEvent(window->windowHandle(), &key);
        };
        for (const QChar c : code) {
            QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            send(press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        send(enter);
        processEvents();
    }

    // A press held until the card reports it, then released.
    void longPress(OrderCard *card)
    {
        QSignalSpy fired(card, &OrderCard::longPressed);
        QTest::mousePress(card, Qt::LeftButton);
        waitForState([&] { return !fired.isEmpty(); });
        QTest::mouseRelease(card, Qt::LeftButton);
        processEvents();
    }

    QStringList takeNotices()
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &n : window->waiting())
            texts << n.text;
        while (window->shown())
            window->showNext();
        return texts;
    }

    // 500 orders over the 30 days up to today, a status in turn from the six, ids "O-<n>".
    void storeMonthOfOrders()
    {
        static const char *const statuses[]
                = { "created", "preparing", "ready", "shipped", "delivered", "cancelled" };
        for (int n = 0; n < 500; ++n) {
            OrderEntity order = newOrder(QStringLiteral("O-%1").arg(n, 3, 10, QLatin1Char('0')),
                                         QStringLiteral("c1"), { orderLine("p1", 1, 10) });
            order.createdAt = QDateTime(QDate(2026, 11, 12), QTime(8, 0)).addSecs(qint64(n) * 5184);
            orders->create(order);
            setStoredStatus(order.id, QString::fromLatin1(statuses[n % 6]));
        }
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    ManualTimerSource timers { clock };
    std::shared_ptr<Router> router;
    std::unique_ptr<AppNotificationHost> window;
    OrdersPage *page = nullptr;
    QStringList opened;
    int wizardOpened = 0;
};

} // namespace korvane::test
