/*
 * Gives order page tests a window, a fixed clock and helpers that act and look as a user would.
 * SetUp() stores one customer and one product; a test then calls take() to store an order and
 * open(), openSheet() or openPaymentDialog() to show it. These replace the current window, so
 * widget pointers from an earlier call must not be kept. Widgets are found by object name, and
 * most actions end with processEvents() so that queued work is done before the test looks.
 * postings() and receiptPaidTotals() read the database itself, not the screen.
 */
#pragma once

#include "presentation/pages/orders/order_details_page.h"

#include "platform/clock/clock.h"
#include "platform/shell/link_opener.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/link_opener_providers.h"
#include "providers/orders_controller/orders_controller_fixture.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace korvane::test {

// Keeps every link a screen hands on.
class RecordingLinkOpener : public LinkOpener
{
public:
    bool canOpen(const QUrl &) const override { return true; }
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    // Files are refused and not recorded; only openUrl() adds to opened.
    bool openFile(const QString &) override { return false; }
    QList<QUrl> opened;
};

// The order screen over the real order store, ledger, stock and print queue, in a window with
// the notification strip; the clock stands at 2026-12-10 12:00.
class OrderDetailsPageTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE YILMAZ"), QStringLiteral("05321234567"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
        // Has to be in the list before controller() is first used, because the container is built
        // from the overrides at that moment.
        moreOverrides.push_back(linkOpenerProvider.overrideWithValue(links));
        if (buildContainerInSetUp)
            controller().refresh();
    }

    // Takes down in reverse: the window and its widgets go first, while the base fixture's objects
    // they work with still exist, and the base TearDown() runs last.
    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        OrdersControllerTest::TearDown();
    }

    // An order taken through the store with `paid` in cash (none: no sale row).
    void take(const QString &id,
              std::optional<double> paid,
              const QString &customer = QStringLiteral("c1"),
              const QList<Json> &lines = { orderLine("p1", 3, 20, "Fındık") })
    {
        // The order number from newOrder() is blanked next, so the order reaches addOrder()
        // without one.
        OrderEntity order = newOrder(id, customer, lines);
        order.orderNumber = QString();
        if (paid)
            controller().addOrder(order, OrderCommandService::Payment { QStringLiteral("cash"), *paid });
        else
            controller().addOrder(order, std::nullopt);
    }

    OrderDetailsPage *open(const QString &id, QSize size = QSize(1366, 768))
    {
        // The old window is destroyed before the new one is built, so lookups by name cannot find
        // widgets of the previous page.
        window.reset();
        auto *screen = new QWidget;
        window = std::make_unique<AppNotificationHost>(screen);
        window->resize(size);
        window->show();
        processEvents();
        OrderDetailsPage::show(screen, box(), id);
        processEvents(6);
        return screen->window()->findChild<OrderDetailsPage *>();
    }

    template<class W = QWidget>
    W *child(const QString &name)
    {
        return window->findChild<W *>(name);
    }

    QString textOf(const QString &name)
    {
        auto *label = child<QLabel>(name);
        return label ? label->text() : QString();
    }

    // Empty both when there is no window and when no notice is showing.
    QString notice() const { return window && window->shown() ? window->shown()->text : QString(); }

    // The assertion leaves only this helper. A missing widget fails the test, but the caller
    // carries on, so results that depend on the click need their own check.
    void click(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        processEvents(6);
    }

    // The order's rows of `type` in posting order, as "method amount paid debt".
    QStringList postings(const QString &orderId, const QString &type = QStringLiteral("payment"))
    {
        // Amounts get two fixed decimals and a point in any locale, so 60 becomes "60.00" and rows
        // can be compared as plain text.
        QStringList found;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT payment_method, amount, paid_amount, debt_amount FROM "
                                    "financial_transactions WHERE reference_id = ? AND type = ? "
                                    "ORDER BY rowid"),
                     { orderId, type }))
            found << QStringLiteral("%1 %2 %3 %4")
                             .arg(json::text(row, "payment_method"))
                             .arg(row["amount"].get<double>(), 0, 'f', 2)
                             .arg(row["paid_amount"].get<double>(), 0, 'f', 2)
                             .arg(row["debt_amount"].get<double>(), 0, 'f', 2);
        return found;
    }

    // The "paid" figure of each queued delivery receipt.
    QList<double> receiptPaidTotals()
    {
        QList<double> paid;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT payload_json FROM print_jobs WHERE kind = 'receipt' ORDER BY rowid"))) {
            const std::optional<Json> payload = json::parse(json::text(row, "payload_json").toUtf8());
            const Json &document = payload && payload->contains("document") ? (*payload)["document"]
                                                                          : *payload;
            // A receipt without a numeric paid figure becomes -1, so the list keeps one entry per
            // receipt job and its length can serve as a count.
            paid << (document.contains("paid") && document["paid"].is_number()
                             ? document["paid"].get<double>()
                             : -1.0);
        }
        return paid;
    }

    // Searches from the top-level window, whereas child() looks only below the notification host.
    QWidget *overlayChild(const QString &name)
    {
        return window ? window->window()->findChild<QWidget *>(name) : nullptr;
    }

    // Opens the order and taps "Teslim Edildi"; the sheet when something is owed.
    QWidget *openSheet(const QString &id, QSize size = QSize(1366, 768))
    {
        // The result is null if no sheet came up, so tests assert on it before using inSheet().
        open(id, size);
        click(child(QStringLiteral("step:delivered")));
        return overlayChild(QStringLiteral("deliveryCashOutSheet"));
    }

    template<class W = QWidget>
    W *inSheet(const QString &name)
    {
        QWidget *sheet = overlayChild(QStringLiteral("deliveryCashOutSheet"));
        return sheet ? sheet->findChild<W *>(name) : nullptr;
    }

    // Needs an open sheet.
    QString owedText() { return inSheet<QLabel>(QStringLiteral("owedAmount"))->text(); }

    // Requires an enabled button, so a test that expects delivery to be blocked must check the
    // button itself. It returns before the outcome is certain; callers wait for the status, a
    // notice or the closing.
    void deliver()
    {
        auto *button = inSheet<QPushButton>(QStringLiteral("deliverButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        click(button);
    }

    bool sheetClosed() { return overlayChild(QStringLiteral("deliveryCashOutSheet")) == nullptr; }

    template<class W = QWidget>
    W *inDialog(const QString &name)
    {
        QWidget *dialog = overlayChild(QStringLiteral("orderPaymentDialog"));
        return dialog ? dialog->findChild<W *>(name) : nullptr;
    }

    // Opens the order and taps "Ödeme Al / Borç Kapat".
    QWidget *openPaymentDialog(const QString &id)
    {
        open(id);
        click(child(QStringLiteral("takePayment")));
        return overlayChild(QStringLiteral("orderPaymentDialog"));
    }

    // Off where a test adds overrides first; the container is built on first use then.
    bool buildContainerInSetUp = true;
    // Shared with the provider override, so a test can read the links the page opened from here.
    std::shared_ptr<RecordingLinkOpener> links = std::make_shared<RecordingLinkOpener>();
    // As a member it is in place before SetUp() runs, so the setup and the orders taken later all
    // see the same fixed time.
    ScopedClock clock { std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 10), QTime(12, 0))) };
    // Null until open() is called.
    std::unique_ptr<AppNotificationHost> window;
};

} // namespace korvane::test
